#include "ui/RunReportDialog.h"

#include "core/Texts.h"
#include "ui/Captions.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace korvex::ui {

namespace {

// The record lines, shown without a widget per cell: a run may have a million of them.
class RecordLinesModel : public QAbstractTableModel {
public:
    RecordLinesModel(std::vector<app::RecordLine> lines, bool english, QObject* parent)
        : QAbstractTableModel(parent), m_lines(std::move(lines)), m_english(english) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) {
            return {};
        }
        const app::RecordLine& line = m_lines[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case 0:
            return action(line.action);
        case 1:
            return fromUtf8(line.displayName);
        default:
            return line.action == "update" ? changes(line) : QString();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
            return {};
        }
        const QString german[] = {QStringLiteral("Aktion"), QStringLiteral("Angezeigter Name"),
                                  QStringLiteral("Änderungen")};
        const QString english[] = {QStringLiteral("Action"), QStringLiteral("Display name"), QStringLiteral("Changes")};
        return (m_english ? english : german)[section];
    }

private:
    QString action(const std::string& action) const {
        if (action == "create") {
            return m_english ? QStringLiteral("create") : QStringLiteral("neu");
        }
        if (action == "update") {
            return m_english ? QStringLiteral("update") : QStringLiteral("aktualisieren");
        }
        return m_english ? QStringLiteral("delete") : QStringLiteral("löschen");
    }

    static QString changes(const app::RecordLine& line) {
        QStringList parts;
        for (const transfer::FieldChange& change : line.changes) {
            parts.append(QStringLiteral("%1: \"%2\" → \"%3\"")
                             .arg(fromUtf8(change.field), fromUtf8(change.before), fromUtf8(change.after)));
        }
        return parts.join(QStringLiteral("; "));
    }

    std::vector<app::RecordLine> m_lines;
    bool m_english;
};

QString endText(const app::RunReport& report, bool english) {
    switch (report.end) {
    case app::RunReport::End::Complete:
        return {};
    case app::RunReport::End::Stopped:
        return english ? QStringLiteral(" The run was cancelled.") : QStringLiteral(" Der Lauf wurde abgebrochen.");
    case app::RunReport::End::Failed:
        return (english ? QStringLiteral(" The run failed: %1") : QStringLiteral(" Der Lauf scheiterte: %1"))
            .arg(fromUtf8(report.errorText));
    }
    return {};
}

} // namespace

QString RunReportDialog::summary(const app::RunReport& report, bool english) {
    // "würde" or "würden": a test run's German verbs agree with their count.
    const auto done = [&report](std::int64_t count, const QString& participle) {
        if (!report.dryRun) {
            return participle;
        }
        return (count == 1 ? QStringLiteral("würde ") : QStringLiteral("würden ")) + participle;
    };
    const QString counts =
        english
            ? QStringLiteral("%1 %2: %3 %4, %5 %6, %7 left alone without a display name")
                  .arg(report.sourceRecords)
                  .arg(report.sourceRecords == 1 ? QStringLiteral("source record") : QStringLiteral("source records"))
                  .arg(report.created)
                  .arg(report.dryRun ? QStringLiteral("would be created") : QStringLiteral("created"))
                  .arg(report.updated)
                  .arg(report.dryRun ? QStringLiteral("would be updated") : QStringLiteral("updated"))
                  .arg(report.skippedWithoutDisplayName)
            : QStringLiteral("%1 %2: %3 %4, %5 %6, %7 ohne angezeigten Namen übergangen")
                  .arg(report.sourceRecords)
                  .arg(report.sourceRecords == 1 ? QStringLiteral("Datensatz") : QStringLiteral("Datensätze"))
                  .arg(report.created)
                  .arg(done(report.created, QStringLiteral("angelegt")))
                  .arg(report.updated)
                  .arg(done(report.updated, QStringLiteral("aktualisiert")))
                  .arg(report.skippedWithoutDisplayName);
    QString deleted;
    if (report.deleted > 0) {
        deleted = english ? QStringLiteral(", %1 %2")
                                .arg(report.deleted)
                                .arg(report.dryRun ? "would be deleted first" : "deleted first")
                          : QStringLiteral(", %1 %2")
                                .arg(report.deleted)
                                .arg(done(report.deleted, QStringLiteral("zuvor gelöscht")));
    }
    const QString nothing = report.dryRun ? (english ? QStringLiteral(" Nothing was written.")
                                                     : QStringLiteral(" Es wurde nichts geschrieben."))
                                          : QString();
    return counts + deleted + QLatin1Char('.') + nothing + endText(report, english);
}

RunReportDialog::RunReportDialog(app::RunReport report, const std::string& language, QWidget* parent)
    : QDialog(parent) {
    const bool english = language == core::kEnglish;
    setObjectName(QStringLiteral("RunReportDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(report.dryRun ? (english ? QStringLiteral("Test run") : QStringLiteral("Probelauf"))
                                 : (english ? QStringLiteral("Report of the last run")
                                            : QStringLiteral("Bericht des letzten Laufs")));
    resize(720, 420);

    auto* summaryLabel = new QLabel(summary(report, english), this);
    summaryLabel->setObjectName(QStringLiteral("Summary"));
    summaryLabel->setWordWrap(true);
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("Records"));
    table->setModel(new RecordLinesModel(std::move(report.records), english, table));
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnWidth(1, 220);
    auto* close = new QPushButton(english ? QStringLiteral("Close") : QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("Command1"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel);
    layout->addWidget(table);
    layout->addWidget(close, 0, Qt::AlignRight);
}

} // namespace korvex::ui
