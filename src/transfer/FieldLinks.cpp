/*
 * Builds each run's field links from its link entries and looks up a field's link by address
 * property. The property-to-field table is built on first use from the address field list, and the
 * link entries are read in order, so later entries add to or replace earlier ones.
 */
#include "transfer/FieldLinks.h"

#include "linking/LinkEntry.h"

namespace korvex::transfer {

namespace {

std::array<std::size_t, core::kAddressPropertyCount> fieldIndexByProperty() {
    std::array<std::size_t, core::kAddressPropertyCount> index{};
    for (std::size_t i = 0; i < core::kAddressFields.size(); ++i) {
        // Fields that carry no address property, such as the display name, get no slot in the
        // table.
        if (const auto property = core::kAddressFields[i].property) {
            index[static_cast<std::size_t>(*property)] = i;
        }
    }
    return index;
}

} // namespace

bool FieldLink::isLinked() const {
    for (const auto& column : columns) {
        if (!column.empty()) {
            return true;
        }
    }
    return false;
}

const FieldLink& FieldLinks::of(core::AddressProperty property) const {
    // The static table is built once, on first call, and shared by every later lookup.
    static const auto index = fieldIndexByProperty();
    return fields[index[static_cast<std::size_t>(property)]];
}

FieldLinks buildFieldLinks(const std::vector<std::string>& linkEntries) {
    FieldLinks links;
    for (const auto& entry : linkEntries) {
        const linking::DecodedLink decoded = linking::decodeLinkEntry(entry);
        const auto field = core::fieldByLabel(decoded.label);
        if (!field) {
            continue;
        }
        FieldLink& link = links.fields[*field];
        link.separators = decoded.separators;
        // Separators are replaced as a whole, but only non-empty columns overwrite, so a later
        // entry naming column 3 alone keeps columns 1 and 2.
        for (std::size_t k = 0; k < link.columns.size(); ++k) {
            if (!decoded.columns[k].empty()) {
                link.columns[k] = decoded.columns[k];
            }
        }
        // The prefix comes only from display name entries, and the last one wins.
        if (*field == core::kDisplayNameField) {
            links.displayNamePrefix = decoded.prefix;
        }
    }
    return links;
}

} // namespace korvex::transfer
