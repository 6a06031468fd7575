/*
 * Maps each Subject to the index of its first item and counts all items, so read and later append
 * number items the same way the collection does.
 */
#include "transfer/run/SubjectIndex.h"

namespace korvex::transfer {

SubjectIndex SubjectIndex::read(const ItemCollection& items) {
    SubjectIndex index;
    std::vector<std::string> subjects = items.Subjects();
    index.m_first.reserve(subjects.size());
    for (auto& subject : subjects) {
        index.append(std::move(subject));
    }
    return index;
}

// With Subjects A, B, A, find("A") yields 0.
std::optional<std::int64_t> SubjectIndex::find(const std::string& subject) const {
    const auto it = m_first.find(subject);
    if (it == m_first.end()) {
        return std::nullopt;
    }
    return it->second;
}

void SubjectIndex::append(std::string subject) {
    m_first.try_emplace(std::move(subject), m_size); // an earlier item with the same Subject keeps the entry
    ++m_size;
}

} // namespace korvex::transfer
