#pragma once

#include "core/Definition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvex::transfer {

// What an item keeps of the record it was written from when the definition names a key column:
// "<mark>:<key>", the mark being 16 hex digits of the definition's data source, table and key column.
// The mark tells the items of one definition from those of another and from items made by hand,
// which have none.
std::string definitionMark(const core::Definition& definition);
std::string recordKeyText(std::string_view mark, std::string_view key);

// The items of an archive that one definition wrote, by their record key, and which items carry a
// key at all (a record whose key is new may take over an item that has none, found by display name).
class RecordKeyIndex {
public:
    static RecordKeyIndex of(const std::vector<std::string>& recordKeys, std::string_view mark);

    std::optional<std::int64_t> find(const std::string& recordKey) const;
    bool hasKey(std::int64_t index) const;
    // Records an item that took `recordKey` over.
    void add(std::string recordKey, std::int64_t index);
    // Marks an item of this definition as found by a record of the run; false when it already was.
    bool markSeen(std::int64_t index);
    bool seen(std::int64_t index) const;

    // This definition's items, by record key.
    const std::unordered_map<std::string, std::int64_t>& items() const { return m_items; }

private:
    std::unordered_map<std::string, std::int64_t> m_items;
    std::vector<bool> m_keyed; // by item index
    std::vector<bool> m_seen;  // by item index
};

} // namespace korvex::transfer
