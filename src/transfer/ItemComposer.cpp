/*
 * Turns one record into an address item's display name and properties. The constructor binds every
 * field link's column names to row indices once, and the write methods then read values from each
 * row through those indices. A property with a second or later linked column is joined with
 * separators; one with a first column alone is copied. In UpdateClear mode an empty result clears
 * the property; otherwise the item keeps its value.
 */
#include "transfer/ItemComposer.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/ValueText.h"

namespace korvex::transfer {

namespace {

// Unlinked columns read as this shared Null, so columnValue can always return a reference.
const core::Value kNull;

const core::Value& columnValue(const Row& row, const std::optional<std::size_t>& column) {
    return column ? row.value(*column) : kNull;
}

// Only these two properties turn a "CR" separator into a line break; all others append it
// literally.
bool takesLineBreaks(core::AddressProperty property) {
    return property == core::AddressProperty::Company || property == core::AddressProperty::Notes;
}

} // namespace

ItemComposer::ItemComposer(const FieldLinks& links, const ColumnResolver& resolve, definition::TransferMode mode)
    : m_displayNamePrefix(links.displayNamePrefix), m_mode(mode) {
    // Only the first column is checked, so a link naming later columns but no first one throws
    // here too.
    if (links.displayName().columns[0].empty()) {
        throw core::Error(core::errors::ColumnNotFound, "no column is linked to the display name");
    }
    m_displayName = bind(links.displayName(), resolve);
    for (std::size_t p = 0; p < core::kAddressPropertyCount; ++p) {
        m_properties[p] = bind(links.of(static_cast<core::AddressProperty>(p)), resolve);
    }
}

ItemComposer::BoundLink ItemComposer::bind(const FieldLink& link, const ColumnResolver& resolve) {
    BoundLink bound;
    bound.separators = link.separators;
    for (std::size_t k = 0; k < link.columns.size(); ++k) {
        if (!link.columns[k].empty()) {
            bound.columns[k] = resolve(link.columns[k]);
            // Set when any column after the first is linked, even if the first one is not.
            bound.joins = bound.joins || k > 0;
        }
    }
    return bound;
}

bool ItemComposer::hasDisplayName(const Row& row) const {
    return !columnValue(row, m_displayName.columns[0]).isNullOrEmpty();
}

std::string ItemComposer::composeDisplayName(const Row& row) const {
    if (!hasDisplayName(row)) {
        return {};
    }
    // Separator k-1 comes before column k, and unlinked columns drop their separator: prefix "K-",
    // "Smith", ", " and "Anna" with an empty fifth separator give "K-Smith, Anna".
    std::string name = m_displayNamePrefix;
    core::appendText(name, columnValue(row, m_displayName.columns[0]));
    for (std::size_t k = 1; k < 5; ++k) {
        if (m_displayName.columns[k]) {
            name += m_displayName.separators[k - 1];
            core::appendText(name, row.value(*m_displayName.columns[k]));
        }
    }
    // Text after a fifth column group belongs to the name even when no fifth column is linked.
    name += m_displayName.separators[4];
    return name;
}

core::Value ItemComposer::combinedValue(const Row& row, const BoundLink& link, core::AddressProperty property) const {
    core::Value combined;
    if (link.columns[0]) {
        const core::Value& first = row.value(*link.columns[0]);
        if (!first.isNull()) {
            // Notes is always stored as text; other properties keep the first value's own type
            // until a join turns it into text.
            combined = property == core::AddressProperty::Notes ? core::Value(core::toText(first)) : first;
        }
    }
    for (std::size_t k = 1; k < 5; ++k) {
        if (!link.columns[k]) {
            continue;
        }
        std::string joined = core::toText(combined);
        const std::string& separator = link.separators[k - 1];
        // For Notes, columns "Acme" and "Sales" with "CR" give "Acme\r\nSales"; for City the same
        // link gives "AcmeCRSales".
        if (takesLineBreaks(property) && separator == "CR") {
            joined += "\r\n";
        } else {
            joined += separator;
        }
        core::appendText(joined, row.value(*link.columns[k]));
        combined = core::Value(std::move(joined));
    }
    return combined;
}

void ItemComposer::writeJoined(const Row& row, const BoundLink& link, core::AddressProperty property,
                               archive::Item& item) const {
    core::Value combined = combinedValue(row, link, property);
    if (!combined.isNullOrEmpty()) {
        // A value built from separators and later columns alone is not kept: the field is cleared.
        const bool firstHasValue = !columnValue(row, link.columns[0]).isNullOrEmpty();
        item.setProperty(property, firstHasValue ? std::move(combined) : core::Value(std::string()));
    } else if (m_mode == definition::TransferMode::UpdateClear) {
        item.setProperty(property, core::Value(std::string()));
    }
}

// The usual link, one column: its value is copied once, straight into the item, and Null or empty
// values are not copied at all.
void ItemComposer::writeSingle(const Row& row, const BoundLink& link, core::AddressProperty property,
                               archive::Item& item) const {
    const core::Value& first = columnValue(row, link.columns[0]);
    if (!first.isNullOrEmpty()) {
        core::Value value = property == core::AddressProperty::Notes ? core::Value(core::toText(first)) : first;
        // Checked again because the Notes text of a value that was not empty may itself be empty.
        if (!value.isNullOrEmpty()) {
            item.setProperty(property, std::move(value));
            return;
        }
    }
    if (m_mode == definition::TransferMode::UpdateClear) {
        item.setProperty(property, core::Value(std::string()));
    }
}

void ItemComposer::writeProperties(const Row& row, archive::Item& item) const {
    for (std::size_t p = 0; p < core::kAddressPropertyCount; ++p) {
        const auto property = static_cast<core::AddressProperty>(p);
        const BoundLink& link = m_properties[p];
        if (link.joins) {
            writeJoined(row, link, property, item);
        } else {
            writeSingle(row, link, property, item);
        }
    }
}

} // namespace korvex::transfer
