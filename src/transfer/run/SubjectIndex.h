#pragma once

#include "transfer/DavidServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace korvex::transfer {

// The Subjects of the destination archive, indexed by text: yields the lowest item index whose
// Subject equals a display name exactly. Kept current by the run as it creates items, instead of
// being read again from the server after every new item.
class SubjectIndex {
public:
    static SubjectIndex read(const ItemCollection& items);

    std::optional<std::int64_t> find(const std::string& subject) const;
    // Records an item created at the end of the collection.
    void append(std::string subject);

    std::int64_t size() const { return m_size; }

private:
    std::unordered_map<std::string, std::int64_t> m_first;
    std::int64_t m_size = 0;
};

} // namespace korvex::transfer
