/*
 * Works out the mark that ties record keys to one definition and builds an index from marked
 * record keys to item positions. The mark is an FNV-1a hash of the source, table and key column,
 * written as 16 hex digits and joined to a record's key as "mark:key". The index keeps the first
 * item for each key, re-keys items carrying the definition's former mark under the current mark,
 * and tracks which items are keyed and which a run has already seen.
 */
#include "transfer/RecordKeys.h"

#include <cstdio>

namespace korvex::transfer {

namespace {

constexpr std::size_t kMarkLength = 16;

// FNV-1a: fixed for good, since every item a keyed run wrote carries its result.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash) {
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string markOf(std::string_view dsn, std::string_view table, std::string_view keyColumn) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::string_view part : {dsn, table, keyColumn}) {
        hash = fnv1a(part, hash);
        // A separator byte after each part keeps ("ab","c") and ("a","bc") from hashing alike.
        hash = fnv1a(std::string_view("\x1f", 1), hash);
    }
    char text[kMarkLength + 1];
    // Zero-padded so every mark is exactly 16 characters: a hash of 0x1f gives "000000000000001f".
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text, kMarkLength);
}

bool hasMark(const std::string& recordKey, std::string_view mark) {
    // The key must have ':' straight after the mark, so a mark that only begins the key does not
    // match.
    return recordKey.size() > mark.size() && recordKey.compare(0, mark.size(), mark) == 0 &&
           recordKey[mark.size()] == ':';
}

} // namespace

std::string definitionMark(const definition::Definition& definition) {
    // With SQL set, the table is hashed as empty, so changing the table alone does not change the
    // mark.
    return markOf(definition.dsn, definition.sql.empty() ? std::string_view(definition.table) : std::string_view(),
                  definition.keyColumn);
}

std::optional<std::string> formerDefinitionMark(const definition::Definition& definition) {
    // A former mark exists only when both SQL and a table are set: the table-bearing mark of the
    // same definition.
    if (definition.sql.empty() || definition.table.empty()) {
        return std::nullopt;
    }
    return markOf(definition.dsn, definition.table, definition.keyColumn);
}

std::string recordKeyText(std::string_view mark, std::string_view key) {
    std::string text;
    assignRecordKey(text, mark, key);
    return text;
}

void assignRecordKey(std::string& out, std::string_view mark, std::string_view key) {
    out.reserve(mark.size() + 1 + key.size());
    // Reuses the buffer of out, which spares allocations when called in a loop: mark m and key
    // "42" give m followed by ":42".
    out.assign(mark).append(1, ':').append(key);
}

RecordKeyIndex RecordKeyIndex::of(const std::vector<std::string>& recordKeys, std::string_view mark,
                                  std::optional<std::string_view> formerMark) {
    RecordKeyIndex index;
    index.m_keyed.resize(recordKeys.size());
    index.m_seen.resize(recordKeys.size());
    index.m_formerlyMarked.resize(recordKeys.size());
    index.m_items.reserve(recordKeys.size());
    std::string asMarkedNow;
    for (std::size_t i = 0; i < recordKeys.size(); ++i) {
        const std::string& key = recordKeys[i];
        // Empty keys leave the item unkeyed and out of the index.
        if (key.empty()) {
            continue;
        }
        index.m_keyed[i] = true;
        // Two items with one key (written by hand, or by an older run that failed): the first wins.
        if (hasMark(key, mark)) {
            if (index.m_items.insert(key, static_cast<std::int64_t>(i))) {
                ++index.m_ownItems;
            }
        } else if (formerMark && *formerMark != mark && hasMark(key, *formerMark)) {
            // The key part after the former mark is re-keyed under the current mark, so lookups
            // with the current mark find these items.
            assignRecordKey(asMarkedNow, mark, std::string_view(key).substr(formerMark->size() + 1));
            if (index.m_items.insert(asMarkedNow, static_cast<std::int64_t>(i))) {
                // Formerly marked items can be found but are left out of items() and of the
                // own-item count.
                index.m_formerlyMarked[i] = true;
            }
        }
    }
    return index;
}

std::optional<std::int64_t> RecordKeyIndex::find(std::string_view recordKey) const {
    return m_items.find(recordKey);
}

std::vector<std::int64_t> RecordKeyIndex::items() const {
    std::vector<std::int64_t> own;
    own.reserve(static_cast<std::size_t>(m_ownItems));
    for (const std::int64_t index : m_items.values()) {
        // Positions added later through add() lie past this vector, so they count as own items.
        if (static_cast<std::size_t>(index) >= m_formerlyMarked.size() ||
            !m_formerlyMarked[static_cast<std::size_t>(index)]) {
            own.push_back(index);
        }
    }
    return own;
}

bool RecordKeyIndex::hasKey(std::int64_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_keyed.size() && m_keyed[static_cast<std::size_t>(index)];
}

void RecordKeyIndex::add(std::string_view recordKey, std::int64_t index) {
    // Growing m_seen as well keeps markSeen and seen in range for added positions.
    if (static_cast<std::size_t>(index) >= m_keyed.size()) {
        m_keyed.resize(static_cast<std::size_t>(index) + 1);
        m_seen.resize(m_keyed.size());
    }
    m_keyed[static_cast<std::size_t>(index)] = true;
    m_items.insert(recordKey, index);
}

bool RecordKeyIndex::markSeen(std::int64_t index) {
    const auto at = static_cast<std::size_t>(index);
    // Returns true only on the first call for a position.
    if (m_seen[at]) {
        return false;
    }
    m_seen[at] = true;
    return true;
}

bool RecordKeyIndex::formerlyMarked(std::int64_t index) const {
    const auto at = static_cast<std::size_t>(index);
    return at < m_formerlyMarked.size() && m_formerlyMarked[at];
}

bool RecordKeyIndex::seen(std::int64_t index) const {
    return m_seen[static_cast<std::size_t>(index)];
}

} // namespace korvex::transfer
