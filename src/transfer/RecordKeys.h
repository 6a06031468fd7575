#pragma once

#include "definition/Definition.h"
#include "transfer/TextTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::transfer {

// What an item keeps of the record it was written from when the definition names a key column:
// "<mark>:<key>", the mark being 16 hex digits of the definition's data source, table and key column.
// The mark tells the items of one definition from those of another and from items made by hand,
// which have none.
//
// A definition that reads with its own SQL statement is marked without its table: the table then only
// serves the window's column list, and a run whose data source cannot list it (or no longer does)
// must still know the definition's items.
std::string definitionMark(const definition::Definition& definition);
// The mark an earlier version gave the items of such a definition, from its table as well; nullopt
// when there is none other.
std::optional<std::string> formerDefinitionMark(const definition::Definition& definition);
std::string recordKeyText(std::string_view mark, std::string_view key);
// The same into `out`, which it replaces: a run makes one for every record.
void assignRecordKey(std::string& out, std::string_view mark, std::string_view key);

// The items of an archive that one definition wrote, by their record key, and which items carry a
// key at all (a record whose key is new may take over an item that has none, found by display name).
class RecordKeyIndex {
public:
    // Items with `formerMark` are found under `mark` as well, and so take it over when saved, but they
    // are not counted as the definition's own: another definition may have had that mark too.
    static RecordKeyIndex of(const std::vector<std::string>& recordKeys, std::string_view mark,
                             std::optional<std::string_view> formerMark = std::nullopt);

    std::optional<std::int64_t> find(std::string_view recordKey) const;
    bool hasKey(std::int64_t index) const;
    // Records an item that took `recordKey` over.
    void add(std::string_view recordKey, std::int64_t index);
    // Marks an item of this definition as found by a record of the run; false when it already was.
    bool markSeen(std::int64_t index);
    bool seen(std::int64_t index) const;
    // Whether the item at `index` carries a former mark of the definition, which a save replaces.
    bool formerlyMarked(std::int64_t index) const;

    // This definition's own items, one for each key.
    std::vector<std::int64_t> items() const;
    std::int64_t size() const { return m_ownItems; }

private:
    TextTable m_items; // by record key
    std::int64_t m_ownItems = 0;
    std::vector<bool> m_formerlyMarked; // by item index
    std::vector<bool> m_keyed;          // by item index
    std::vector<bool> m_seen;           // by item index
};

} // namespace korvex::transfer
