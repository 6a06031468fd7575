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

} // namespace

std::string definitionMark(const core::Definition& definition) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::string* part : {&definition.dsn, &definition.table, &definition.keyColumn}) {
        hash = fnv1a(*part, hash);
        hash = fnv1a(std::string_view("\x1f", 1), hash);
    }
    char text[kMarkLength + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text, kMarkLength);
}

std::string recordKeyText(std::string_view mark, std::string_view key) {
    std::string text;
    text.reserve(mark.size() + 1 + key.size());
    text.append(mark).append(1, ':').append(key);
    return text;
}

RecordKeyIndex RecordKeyIndex::of(const std::vector<std::string>& recordKeys, std::string_view mark) {
    RecordKeyIndex index;
    index.m_keyed.resize(recordKeys.size());
    index.m_seen.resize(recordKeys.size());
    for (std::size_t i = 0; i < recordKeys.size(); ++i) {
        const std::string& key = recordKeys[i];
        if (key.empty()) {
            continue;
        }
        index.m_keyed[i] = true;
        if (key.size() > mark.size() && key.compare(0, mark.size(), mark) == 0 && key[mark.size()] == ':') {
            // Two items with one key (written by hand, or by an older run that failed): the first wins.
            index.m_items.emplace(key, static_cast<std::int64_t>(i));
        }
    }
    return index;
}

std::optional<std::int64_t> RecordKeyIndex::find(const std::string& recordKey) const {
    const auto found = m_items.find(recordKey);
    if (found == m_items.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool RecordKeyIndex::hasKey(std::int64_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_keyed.size() && m_keyed[static_cast<std::size_t>(index)];
}

void RecordKeyIndex::add(std::string recordKey, std::int64_t index) {
    if (static_cast<std::size_t>(index) >= m_keyed.size()) {
        m_keyed.resize(static_cast<std::size_t>(index) + 1);
        m_seen.resize(m_keyed.size());
    }
    m_keyed[static_cast<std::size_t>(index)] = true;
    m_items.emplace(std::move(recordKey), index);
}

bool RecordKeyIndex::markSeen(std::int64_t index) {
    const auto at = static_cast<std::size_t>(index);
    if (m_seen[at]) {
        return false;
    }
    m_seen[at] = true;
    return true;
}

bool RecordKeyIndex::seen(std::int64_t index) const {
    return m_seen[static_cast<std::size_t>(index)];
}

} // namespace korvex::transfer
