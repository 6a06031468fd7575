#pragma once

#include "archive/Server.h"
#include "definition/Definition.h"
#include "transfer/FieldLinks.h"
#include "transfer/Row.h"

#include <array>
#include <optional>
#include <string>

namespace korvex::transfer {

// Composes the display name and the 23 properties of one address item from one record. Column
// names are resolved once, when the composer is made, so a missing column fails before anything is
// written to the archive.
class ItemComposer {
public:
    ItemComposer(const FieldLinks& links, const ColumnResolver& resolve, definition::TransferMode mode);

    // Whether the display name's first column holds a value; records without one are skipped.
    bool hasDisplayName(const Row& row) const;
    std::string composeDisplayName(const Row& row) const;
    // Writes the 23 properties of the item; it does not save it.
    void writeProperties(const Row& row, archive::Item& item) const;

private:
    struct BoundLink {
        std::array<std::optional<std::size_t>, 5> columns;
        std::array<std::string, 5> separators;
        bool joins = false; // a column after the first is linked
    };

    static BoundLink bind(const FieldLink& link, const ColumnResolver& resolve);
    core::Value combinedValue(const Row& row, const BoundLink& link, core::AddressProperty property) const;
    void writeJoined(const Row& row, const BoundLink& link, core::AddressProperty property, archive::Item& item) const;
    void writeSingle(const Row& row, const BoundLink& link, core::AddressProperty property, archive::Item& item) const;

    BoundLink m_displayName;
    std::string m_displayNamePrefix;
    std::array<BoundLink, core::kAddressPropertyCount> m_properties;
    definition::TransferMode m_mode;
};

} // namespace korvex::transfer
