#pragma once

#include <deque>
#include <string>
#include <vector>

namespace korvex::transfer {

// One value a dry run would change: the field's name and its text before and after.
struct FieldChange {
    std::string field; // "DisplayName", an address property such as "City", "PreferredType", "Category"
    std::string before;
    std::string after;

    bool operator==(const FieldChange&) const = default;
};

// What a dry run would have saved, address item by address item, in the order of the saves; the
// reader takes each item's changes as the run reports the item saved.
class PredictedChanges {
public:
    void add(std::vector<FieldChange> changes) { m_pending.push_back(std::move(changes)); }
    // The changes of the oldest save not taken yet; none when there is none.
    std::vector<FieldChange> take() {
        if (m_pending.empty()) {
            return {};
        }
        std::vector<FieldChange> changes = std::move(m_pending.front());
        m_pending.pop_front();
        return changes;
    }

private:
    std::deque<std::vector<FieldChange>> m_pending;
};

} // namespace korvex::transfer
