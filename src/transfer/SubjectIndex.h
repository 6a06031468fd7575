#pragma once

#include "archive/Server.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::transfer {

// The Subjects of the destination archive, indexed by text: yields the lowest item index whose
// Subject equals a display name exactly. Kept current by the run as it creates items, instead of
// being read again from the server after every new item.
//
// Only a 64-bit hash of each distinct Subject is kept, with the index of its first item: 16 bytes a
// slot instead of the text and a node per item, so an archive of a million items costs some 20 MB
// rather than 110. The caller confirms a candidate by the item's own Subject, which it reads anyway
// to update the item; texts whose hashes collide each keep their own entry.
class SubjectIndex {
public:
    using Hash = std::uint64_t (*)(std::string_view text);

    static std::uint64_t hashText(std::string_view text);

    explicit SubjectIndex(Hash hash = hashText) : m_hash(hash) {}
    static SubjectIndex read(const archive::ItemCollection& items);
    // From every Subject of an archive, in index order.
    static SubjectIndex of(const std::vector<std::string>& subjects, Hash hash = hashText);

    // The first candidate for `subject` that `confirm(index)` accepts, `confirm` telling whether the
    // item at that index holds the Subject. Each distinct Subject has one candidate, its lowest index;
    // other candidates are texts with the same hash.
    template <typename Confirm>
    std::optional<std::int64_t> find(std::string_view subject, Confirm&& confirm) const {
        if (m_slots.empty()) {
            return std::nullopt;
        }
        const std::uint64_t hash = m_hash(subject);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask; m_slots[at].index >= 0; at = (at + 1) & mask) {
            if (m_slots[at].hash == hash && confirm(m_slots[at].index)) {
                return m_slots[at].index;
            }
        }
        return std::nullopt;
    }
    // Records an item created at the end of the collection, whose Subject no candidate held.
    void append(std::string_view subject);
    // Room for `entries` distinct Subjects in all: appending up to there moves no slot.
    void reserve(std::int64_t entries);

    std::int64_t size() const { return m_size; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::int64_t index = -1; // -1: free
    };

    void insert(std::uint64_t hash, std::int64_t index);
    void rehash(std::size_t slots);

    Hash m_hash;
    std::vector<Slot> m_slots; // open addressing, linear probing; the size is a power of two
    std::size_t m_used = 0;
    std::int64_t m_size = 0;
};

} // namespace korvex::transfer
