/*
 * Holds a RecordSet's rows for a Qt view and reads them lazily: show resets the model and takes
 * the column names, then the view calls canFetchMore and fetchMore as it scrolls, and each fetch
 * appends up to kBlockRows converted rows. m_atEnd alone stops reading; it is set for a null
 * record set, at the last row, on a read error or by release. Null values keep a flag and are
 * shown grey and italic.
 */
#include "ui/RecordTableModel.h"

#include "core/Error.h"
#include "core/ValueText.h"
#include "source/RecordSet.h"
#include "ui/Captions.h"

#include <QColor>
#include <QFont>

namespace korvex::ui {

RecordTableModel::RecordTableModel(ReportError report, QObject* parent)
    : QAbstractTableModel(parent), m_report(std::move(report)) {}

RecordTableModel::~RecordTableModel() = default;

void RecordTableModel::show(std::unique_ptr<source::RecordSet> records) {
    // The reset makes the view drop its row and column counts before the old rows go.
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    m_records = std::move(records);
    // A null record set leaves nothing to fetch.
    m_atEnd = m_records == nullptr;
    if (m_records) {
        for (const std::string& name : m_records->columnNames()) {
            m_columns.push_back(fromUtf8(name));
        }
    }
    endResetModel();
}

void RecordTableModel::release() {
    // No reset here: the rows read stay in the view, and canFetchMore is false from now on.
    m_records.reset();
    m_atEnd = true;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    // The view asks only for indexes below rowCount and columnCount, so both indexes are in range.
    const Cell& cell = m_rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    const bool null = cell.null;
    switch (role) {
    case Qt::DisplayRole:
        return null ? nullText() : cell.text;
    case Qt::ForegroundRole:
        return null ? QVariant(QColor(Qt::gray)) : QVariant();
    case Qt::FontRole:
        if (null) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section < static_cast<int>(m_columns.size()) ? m_columns[static_cast<std::size_t>(section)] : QString();
    }
    // Rows are numbered from 1: section 0 shows 1.
    return section + 1;
}

bool RecordTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_atEnd;
}

void RecordTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) {
        return;
    }
    std::vector<std::vector<Cell>> block;
    try {
        // For 600 rows the view's fetches read 256, 256, then 88 rows, and the third sets m_atEnd.
        while (block.size() < kBlockRows) {
            if (!m_records->next()) {
                m_atEnd = true;
                break;
            }
            std::vector<Cell> row;
            row.reserve(m_columns.size());
            for (std::size_t column = 0; column < m_columns.size(); ++column) {
                const core::Value& value = m_records->value(column);
                // Each column is read by its position, 0 up to the number of names taken in show.
                row.push_back(value.isNull() ? Cell{{}, true} : Cell{fromUtf8(core::toText(value)), false});
            }
            block.push_back(std::move(row));
        }
    } catch (const core::Error& error) {
        // A connection lost while scrolling: what was read stays shown, nothing more is read.
        m_atEnd = true;
        m_report(error);
    }
    if (m_atEnd) {
        // The record set is freed as soon as nothing more will be read from it.
        m_records.reset();
    }
    // An empty block inserts nothing; beginInsertRows would otherwise get a last row before its
    // first.
    if (block.empty()) {
        return;
    }
    // With 256 rows shown and a block of 88, rows 256 to 343 are inserted.
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(block.size()) - 1);
    for (auto& row : block) {
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

} // namespace korvex::ui
