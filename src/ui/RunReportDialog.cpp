/*
 * Builds the report dialog of a run. summary() turns the report's counts into one sentence in the
 * chosen language, and the constructor puts that sentence above a table whose rows come from
 * RecordLinesModel. The model owns the record lines moved out of the report and formats a cell
 * only when the view asks for it, so a large run needs no widget per row. fieldLabel and valueText
 * turn field names and coded values in update changes into the window's wording, and endText
 * appends how the run ended.
 */
#include "ui/RunReportDialog.h"

#include "core/AddressField.h"
#include "core/Texts.h"
#include "definition/Definition.h"
#include "ui/Captions.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace korvex::ui {

namespace {

using core::TextKey;

// The record lines, shown without a widget per cell: a run may have a million of them.
// A change as the window names things: the field's label, the preferred address's text, the
// categories' names (the JSON report keeps its stable property names and codes).
QString fieldLabel(const std::string& field, std::string_view language) {
    // An address field is matched by its item property name, and the first match supplies the
    // label in the language.
    for (const core::AddressField& address : core::kAddressFields) {
        if (address.itemProperty == field) {
            return fromUtf8(std::string(address.label(language)));
        }
    }
    if (field == "PreferredType") {
        return uiText(TextKey::PreferredAddressLabel, language);
    }
    if (field == "Category") {
        return uiText(TextKey::ReportCategories, language);
    }
    // Any other field is shown under its raw property name.
    return fromUtf8(field);
}

QString valueText(const std::string& field, const std::string& value, const std::vector<std::string>& categoryNames) {
    // Only the two coded fields are translated. An empty value stays empty rather than becoming a
    // number, so a cleared preferred address or cleared categories shows as "".
    if (value.empty() || (field != "PreferredType" && field != "Category")) {
        return fromUtf8(value);
    }
    // The value is read as base 10, and text after the digits is ignored.
    const long number = std::strtol(value.c_str(), nullptr, 10);
    if (field == "PreferredType") {
        const auto text = definition::preferredAddressText(static_cast<int>(number));
        // A number with no known address text falls back to the stored digits.
        return text ? fromUtf8(std::string(*text)) : fromUtf8(value);
    }
    QStringList names;
    // Each set bit of the low 32 bits names one category. Bit n uses categoryNames[n] when that
    // name exists and is non-empty, and otherwise the number n+1. For example, value 5 sets bits 0
    // and 2, so with names {"A", ""} it shows "A, 3".
    for (std::size_t bit = 0; bit < 32; ++bit) {
        if ((static_cast<std::uint32_t>(number) >> bit & 1U) != 0) {
            names.append(bit < categoryNames.size() && !categoryNames[bit].empty() ? fromUtf8(categoryNames[bit])
                                                                                   : QString::number(bit + 1));
        }
    }
    return names.join(QStringLiteral(", "));
}

class RecordLinesModel : public QAbstractTableModel {
public:
    RecordLinesModel(std::vector<runs::RecordLine> lines, std::string language, std::vector<std::string> categoryNames,
                     QObject* parent)
        : QAbstractTableModel(parent), m_lines(std::move(lines)), m_language(std::move(language)),
          m_categoryNames(std::move(categoryNames)) {}

    // The table is flat: only the invisible root has children, one row per record line.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override {
        // Only display text is supplied; every other role gets an empty QVariant, so the view uses
        // its defaults.
        if (!index.isValid() || role != Qt::DisplayRole) {
            return {};
        }
        const runs::RecordLine& line = m_lines[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case 0:
            return action(line.action);
        case 1:
            return fromUtf8(line.displayName);
        default:
            // Changes are shown only for updates; rows that create or delete leave the third
            // column empty.
            return line.action == "update" ? changes(line) : QString();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
            return {};
        }
        constexpr TextKey headers[] = {TextKey::ReportActionColumn, TextKey::ReportDisplayNameColumn,
                                       TextKey::ReportChangesColumn};
        // The section picks its header key by column position, in the same order as the columns in
        // data().
        return uiText(headers[section], m_language);
    }

private:
    QString action(const std::string& action) const {
        if (action == "create") {
            return uiText(TextKey::ReportCreate, m_language);
        }
        if (action == "update") {
            return uiText(TextKey::ReportUpdate, m_language);
        }
        // Any action other than create or update is shown as a deletion.
        return uiText(TextKey::ReportDelete, m_language);
    }

    QString changes(const runs::RecordLine& line) const {
        QStringList parts;
        for (const transfer::FieldChange& change : line.changes) {
            // There is one part per changed field: the label, then the before and after values.
            // For example, Category: "" → "A, 3". The parts are joined with "; ".
            parts.append(QStringLiteral("%1: \"%2\" → \"%3\"")
                             .arg(fieldLabel(change.field, m_language),
                                  valueText(change.field, change.before, m_categoryNames),
                                  valueText(change.field, change.after, m_categoryNames)));
        }
        return parts.join(QStringLiteral("; "));
    }

    std::vector<runs::RecordLine> m_lines;
    std::string m_language;
    std::vector<std::string> m_categoryNames;
};

// A completed run adds nothing. The other endings start with a space so that they follow the
// summary's full stop.
QString endText(const runs::RunReport& report, std::string_view language) {
    switch (report.end) {
    case runs::RunReport::End::Complete:
        return {};
    case runs::RunReport::End::Stopped:
        return QLatin1Char(' ') + uiText(TextKey::ReportCancelled, language);
    case runs::RunReport::End::Failed:
        // The failure text's placeholder is filled with the report's error text.
        return QLatin1Char(' ') + uiText(TextKey::ReportFailed, language).arg(fromUtf8(report.errorText));
    }
    return {};
}

} // namespace

QString RunReportDialog::summary(const runs::RunReport& report, std::string_view language) {
    // A test run's verbs agree with their count in German ("würde", "würden").
    const auto done = [&report, language](std::int64_t count, TextKey participle) {
        const QString text = uiText(participle, language);
        if (!report.dryRun) {
            return text;
        }
        return uiText(count == 1 ? TextKey::ReportWouldOne : TextKey::ReportWouldMany, language).arg(text);
    };
    // What an update would really do: a nightly test run that changes ten addresses shows ten.
    const QString unchanged = report.dryRun && report.updated > 0
                                  ? uiText(TextKey::ReportUnchanged, language).arg(report.unchanged)
                                  : QString();
    // Each .arg fills the lowest-numbered remaining placeholder, so the calls must follow the
    // text's numbering: the source count and its noun, the created count and verb, the updated
    // count and verb, the records skipped for lacking a display name, then the unchanged note.
    const QString counts =
        uiText(TextKey::ReportCounts, language)
            .arg(report.sourceRecords)
            .arg(uiText(report.sourceRecords == 1 ? TextKey::ReportSourceRecord : TextKey::ReportSourceRecords,
                        language))
            .arg(report.created)
            .arg(done(report.created, TextKey::ReportCreated))
            .arg(report.updated)
            .arg(done(report.updated, TextKey::ReportUpdated))
            .arg(report.skippedWithoutDisplayName)
            .arg(unchanged);
    // Deletions are mentioned only when there were some.
    const QString deleted =
        report.deleted > 0
            ? QStringLiteral(", %1 %2").arg(report.deleted).arg(done(report.deleted, TextKey::ReportDeletedFirst))
            : QString();
    const QString nothing =
        report.dryRun ? QLatin1Char(' ') + uiText(TextKey::ReportNothingWritten, language) : QString();
    QString warnings;
    for (const std::string& warning : report.warnings) {
        warnings += QLatin1Char('\n') + fromUtf8(warning);
    }
    // The parts are joined in order: counts, deletions, full stop, test-run note, ending, then
    // each warning on its own line.
    return counts + deleted + QLatin1Char('.') + nothing + endText(report, language) + warnings;
}

RunReportDialog::RunReportDialog(runs::RunReport report, const std::string& language,
                                 std::vector<std::string> categoryNames, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("RunReportDialog"));
    // The dialog frees itself when closed, so a caller must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Titled as the menu item that opens it.
    setWindowTitle(uiText(report.dryRun ? TextKey::MenuTestRun : TextKey::MenuLastReport, language));
    resize(720, 420);

    // The summary is built before report.records is moved into the model below; it reads only the
    // counts, the ending and the warnings.
    auto* summaryLabel = new QLabel(summary(report, language), this);
    summaryLabel->setObjectName(QStringLiteral("Summary"));
    summaryLabel->setWordWrap(true);
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("Records"));
    // The model takes the records and the category names by move and is owned by the table.
    table->setModel(new RecordLinesModel(std::move(report.records), language, std::move(categoryNames), table));
    table->horizontalHeader()->setStretchLastSection(true);
    // Rows are kept to the font height plus 4 pixels instead of the style's default height.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnWidth(1, 220);
    auto* close = new QPushButton(uiText(TextKey::CloseButton, language), this);
    close->setObjectName(QStringLiteral("Command1"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel);
    layout->addWidget(table);
    layout->addWidget(close, 0, Qt::AlignRight);
}

} // namespace korvex::ui
