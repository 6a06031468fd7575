/*
 * Keeps distinct texts in one buffer, m_texts, with an Entry holding each text's offset, length,
 * hash and value, and slots that index the entries by linear probing. find and insert share
 * slotFor, which stops at the matching slot or at the free one where the text would go. rehash
 * rebuilds only the slots, from the entries in the order they were added, and leaves the texts
 * where they are.
 */
#include "transfer/TextTable.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace korvex::transfer {

namespace {

constexpr std::size_t kFirstSlots = 64;

// At most three quarters full, so that a search for an absent text stops soon.
bool roomFor(std::size_t entries, std::size_t slots) {
    return entries * 4 <= slots * 3;
}

std::uint64_t hashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

} // namespace

std::size_t TextTable::slotFor(std::uint64_t hash, std::string_view text) const {
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t tag = tagOf(hash);
    std::size_t at = hash & mask;
    while (m_slots[at].entry != 0) {
        // The tag is compared first, so an entry's text is read only when the high hash halves
        // agree.
        if (m_slots[at].tag == tag) {
            const Entry& entry = m_entries[m_slots[at].entry - 1];
            if (entry.hash == hash && textOf(entry) == text) {
                break;
            }
        }
        at = (at + 1) & mask;
    }
    return at;
}

std::optional<std::int64_t> TextTable::find(std::string_view text) const {
    if (m_slots.empty()) {
        return std::nullopt;
    }
    const Slot& slot = m_slots[slotFor(hashOf(text), text)];
    if (slot.entry == 0) {
        return std::nullopt;
    }
    return m_entries[slot.entry - 1].value;
}

bool TextTable::insert(std::string_view text, std::int64_t value) {
    // Grown before the probe so that the free slot it returns belongs to the current table; a text
    // already present can still cause this growth.
    if (!roomFor(m_entries.size() + 1, m_slots.size())) {
        rehash(std::max(kFirstSlots, m_slots.size() * 2));
    }
    const std::uint64_t hash = hashOf(text);
    const std::size_t at = slotFor(hash, text);
    if (m_slots[at].entry != 0) {
        return false;
    }
    // A slot stores the entry number plus one in 32 bits, with 0 reserved for a free slot.
    if (m_entries.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
        throw std::length_error("too many texts for one table");
    }
    m_entries.push_back({hash, m_texts.size(), text.size(), value});
    m_texts.append(text);
    // The entry count after push_back is the new entry's index plus one.
    m_slots[at] = {static_cast<std::uint32_t>(m_entries.size()), tagOf(hash)};
    return true;
}

void TextTable::reserve(std::size_t count) {
    std::size_t slots = std::max(kFirstSlots, m_slots.size());
    // For 100 texts with 64 slots: 400 > 192, then 400 > 384 at 128, so 256 slots.
    while (!roomFor(count, slots)) {
        slots *= 2;
    }
    if (slots > m_slots.size()) {
        rehash(slots);
    }
    m_entries.reserve(count);
}

void TextTable::rehash(std::size_t slots) {
    m_slots.assign(slots, Slot{});
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Entries are distinct already, so no text needs comparing here.
        std::size_t at = m_entries[i].hash & mask;
        while (m_slots[at].entry != 0) {
            at = (at + 1) & mask;
        }
        m_slots[at] = {static_cast<std::uint32_t>(i + 1), tagOf(m_entries[i].hash)};
    }
}

std::vector<std::int64_t> TextTable::values() const {
    std::vector<std::int64_t> values;
    values.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        values.push_back(entry.value);
    }
    return values;
}

} // namespace korvex::transfer
