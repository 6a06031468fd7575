#pragma once

#include "definition/Definition.h"
#include "transfer/Row.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex::transfer {

// The category rules of a run with their columns resolved: evaluates the Category mask of a record.
class CategoryMask {
public:
    CategoryMask(const definition::CategoryRules& rules, const ColumnResolver& resolve);

    // Bit i stands for rule i+1; rule 32 makes the mask negative (all 32 bits give -1).
    std::int32_t evaluate(const Row& row) const;

    // From now on evaluates only the categories in `held`; returns the numbers (1 to 32) of the
    // categories some rule sets that are not held, in order.
    std::vector<int> keepOnly(std::int32_t held);

private:
    struct ActiveRule {
        std::uint32_t bit;
        std::optional<std::size_t> column; // none: matches every record
        std::string data;                  // compared value; folded when partString
        bool partString;
        std::optional<bool> truth; // a "Boolean" rule's value: compared by meaning, not by text
    };

    std::vector<ActiveRule> m_rules;
};

} // namespace korvex::transfer
