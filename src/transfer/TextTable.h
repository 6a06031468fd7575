#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::transfer {

// Distinct texts, each with a number, kept in one buffer: adding a text allocates nothing of its own
// and a lookup touches a slot and the text, where a node-based map touches a bucket, a node and a
// string of its own.
class TextTable {
public:
    std::optional<std::int64_t> find(std::string_view text) const;
    // Adds `text` with `value` unless the table holds it already; true when it was added.
    bool insert(std::string_view text, std::int64_t value);
    // Room for `count` texts in all.
    void reserve(std::size_t count);

    std::size_t size() const { return m_entries.size(); }
    // The numbers, in the order their texts were added.
    std::vector<std::int64_t> values() const;

private:
    struct Entry {
        std::uint64_t hash;
        std::size_t offset;
        std::size_t length;
        std::int64_t value;
    };

    // A slot holds part of its entry's hash, so that a search touches an entry (and its text) only
    // when that part matches: mostly the one it is looking for.
    struct Slot {
        std::uint32_t entry = 0; // entry number + 1; 0 for a free slot
        std::uint32_t tag = 0;   // the high half of the hash
    };

    static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
    std::string_view textOf(const Entry& entry) const { return {m_texts.data() + entry.offset, entry.length}; }
    // The slot that holds `text`, or the free slot where it would go.
    std::size_t slotFor(std::uint64_t hash, std::string_view text) const;
    void rehash(std::size_t slots);

    std::string m_texts;
    std::vector<Entry> m_entries;
    std::vector<Slot> m_slots; // open addressing, linear probing; a power of two long
};

} // namespace korvex::transfer
