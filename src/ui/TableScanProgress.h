#pragma once

#include <QWidget>

class QLabel;

namespace korvex::ui {

// "Tabellen werden eingelesen": shown while connecting reads the table catalogue. The same German
// texts in both languages.
class TableScanProgress : public QWidget {
    Q_OBJECT

public:
    explicit TableScanProgress(QWidget* parent);

    void showTable(const QString& name, qint64 count);

private:
    QLabel* m_table;
    QLabel* m_count;
};

} // namespace korvex::ui
