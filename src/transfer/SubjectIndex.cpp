/*
 * Indexes Subjects by hash in one open-addressed table whose slots pair a hash with the item index
 * it stands for. `of` walks the Subjects in index order and appends only the first of each
 * distinct text. `append` and `insert` place a slot by linear probing, and `rehash` doubles the
 * table before it passes three quarters full. `reserve` grows it ahead of time, so the appends
 * that follow move no slot.
 */
#include "transfer/SubjectIndex.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace korvex::transfer {

namespace {

constexpr std::size_t kFirstSlots = 64;

// At most three quarters full, so that a search for an absent text stops soon.
bool roomFor(std::size_t entries, std::size_t slots) {
    return entries * 4 <= slots * 3;
}

} // namespace

std::uint64_t SubjectIndex::hashText(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

SubjectIndex SubjectIndex::read(const archive::ItemCollection& items) {
    return of(items.subjects());
}

SubjectIndex SubjectIndex::of(const std::vector<std::string>& subjects, Hash hash) {
    SubjectIndex index(hash);
    // Sized for every Subject at once, so building the index rehashes nothing.
    index.reserve(static_cast<std::int64_t>(subjects.size()));
    for (const std::string& subject : subjects) {
        // A Subject seen before keeps its first index; the texts are at hand here to tell.
        const bool seen =
            index
                .find(subject, [&subjects,
                                &subject](std::int64_t i) { return subjects[static_cast<std::size_t>(i)] == subject; })
                .has_value();
        if (seen) {
            // A repeated Subject still advances m_size, so that later appended indices match
            // collection positions: {"a","b","a"} keeps a→0 and b→1, with size 3.
            ++index.m_size;
        } else {
            index.append(subject);
        }
    }
    return index;
}

void SubjectIndex::append(std::string_view subject) {
    insert(m_hash(subject), m_size);
    ++m_size;
}

void SubjectIndex::insert(std::uint64_t hash, std::int64_t index) {
    // With 48 of 64 slots used, 49 * 4 = 196 > 192, so the table grows to 128 slots first.
    if (!roomFor(m_used + 1, m_slots.size())) {
        rehash(std::max(kFirstSlots, m_slots.size() * 2));
    }
    const std::size_t mask = m_slots.size() - 1;
    // The mask works because kFirstSlots and each doubling keep the size a power of two.
    std::size_t at = hash & mask;
    while (m_slots[at].index >= 0) {
        at = (at + 1) & mask;
    }
    m_slots[at] = {hash, index};
    ++m_used;
}

void SubjectIndex::reserve(std::int64_t entries) {
    std::size_t slots = std::max(kFirstSlots, m_slots.size());
    while (!roomFor(static_cast<std::size_t>(std::max<std::int64_t>(entries, 0)), slots)) {
        slots *= 2;
    }
    if (slots > m_slots.size()) {
        rehash(slots);
    }
}

void SubjectIndex::rehash(std::size_t slots) {
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(slots));
    // Reset because insert counts every slot it places again.
    m_used = 0;
    for (const Slot& slot : old) {
        if (slot.index >= 0) {
            insert(slot.hash, slot.index);
        }
    }
}

} // namespace korvex::transfer
