#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

namespace korvex::core {
class Error;
}

namespace korvex::source {
class RecordSet;
}

namespace korvex::ui {

// The rows of a result for a table view, read from the data source in blocks as the user scrolls:
// a preview of a million rows opens at once and holds only what was shown. Values appear in the text
// the transfer makes of them; a Null is shown apart from an empty text.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using ReportError = std::function<void(const core::Error&)>;

    explicit RecordTableModel(ReportError report, QObject* parent = nullptr);
    ~RecordTableModel() override;

    // Shows `records` from its first row; nullptr shows nothing.
    void show(std::unique_ptr<source::RecordSet> records);
    // Stops reading (a run or a disconnect needs the connection); the rows read stay shown.
    void release();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr int kBlockRows = 256;
    static QString nullText() { return QStringLiteral("(Null)"); }

private:
    // A value as shown: the transfer's text, and whether it was Null.
    struct Cell {
        QString text;
        bool null = false;
    };

    ReportError m_report;
    std::unique_ptr<source::RecordSet> m_records;
    std::vector<QString> m_columns;
    std::vector<std::vector<Cell>> m_rows;
    bool m_atEnd = true;
};

} // namespace korvex::ui
