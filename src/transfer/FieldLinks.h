#pragma once

#include "core/AddressField.h"

#include <array>
#include <string>
#include <vector>

namespace korvex::transfer {

// The link of one address field: up to five source columns (empty: not linked) and the separator
// that follows each of them.
struct FieldLink {
    std::array<std::string, 5> columns;
    std::array<std::string, 5> separators;

    bool isLinked() const;
    bool operator==(const FieldLink&) const = default;
};

// The links of all 24 address fields, rebuilt from the link entries at the start of every run.
struct FieldLinks {
    std::array<FieldLink, core::kAddressFieldCount> fields;
    std::string displayNamePrefix;

    const FieldLink& displayName() const { return fields[core::kDisplayNameField]; }
    const FieldLink& of(core::AddressProperty property) const;
};

// Entries are taken in order; an entry whose label names no field links nothing, and a later entry
// for the same field overwrites its separators and its non-empty columns.
FieldLinks buildFieldLinks(const std::vector<std::string>& linkEntries);

} // namespace korvex::transfer
