/*
 * Turns the active category rules into a bit mask for each row. The constructor keeps every rule
 * marked "1", gives it the bit of its position, resolves its column once and case-folds its data
 * when it matches by part. evaluate then sets the bit of each kept rule whose column text matches.
 */
#include "transfer/run/CategoryMask.h"

#include "core/CaseFold.h"
#include "core/ValueText.h"

namespace korvex::transfer {

namespace {

// Returns an empty view for empty or all-blank text, so such a value compares as empty text; only
// spaces count as blanks.
std::string_view withoutTrailingBlanks(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

} // namespace

CategoryMask::CategoryMask(const core::CategoryRules& rules, const ColumnResolver& resolve) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const core::CategoryRule& rule = rules[i];
        if (rule.active.empty()) {
            break; // the rules in use are contiguous from the first
        }
        if (rule.active != "1") {
            continue;
        }
        // The bit follows the rule's position, not its rank among active rules: rule 3 gets bit 8
        // (1 << 3) even when rules 1 and 2 are inactive.
        ActiveRule active{std::uint32_t{1} << i, std::nullopt, rule.fieldData, rule.partString == "1"};
        if (!rule.fieldName.empty()) {
            active.column = resolve(rule.fieldName);
        }
        if (active.partString) {
            active.data = core::foldCase(active.data);
        }
        m_rules.push_back(std::move(active));
    }
}

std::int32_t CategoryMask::evaluate(const Row& row) const {
    std::uint32_t mask = 0;
    std::string text;
    for (const ActiveRule& rule : m_rules) {
        // A rule without a field name sets its bit for every row.
        if (!rule.column) {
            mask |= rule.bit;
            continue;
        }
        const core::Value& value = row.value(*rule.column);
        // A null value never matches, not even a rule whose data is empty.
        if (value.isNull()) {
            continue;
        }
        text.clear();
        core::appendText(text, value);
        const std::string_view trimmed = withoutTrailingBlanks(text);
        // A part-string rule matches when its folded data occurs anywhere in the folded value; any
        // other rule needs the trimmed text to equal the data exactly, case included.
        const bool matches =
            rule.partString ? core::foldCase(trimmed).find(rule.data) != std::string::npos : trimmed == rule.data;
        if (matches) {
            mask |= rule.bit;
        }
    }
    // The bits come back as a signed number, so a mask with bit 31 set is negative.
    return static_cast<std::int32_t>(mask);
}

} // namespace korvex::transfer
