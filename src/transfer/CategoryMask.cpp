#include "transfer/CategoryMask.h"

#include "core/ValueText.h"
#include "encoding/AsciiCase.h"
#include "encoding/CaseFold.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvex::transfer {

namespace {

std::string_view withoutTrailingBlanks(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

struct TruthWord {
    std::string_view word;
    bool truth;
    bool inRules; // a rule's value; the single letters are only what databases write
};

// The rule dialog offers True, False, Wahr and Falsch; databases write the rest.
constexpr std::array<TruthWord, 9> kTruthWords = {{{"true", true, true},
                                                   {"false", false, true},
                                                   {"wahr", true, true},
                                                   {"falsch", false, true},
                                                   {"1", true, true},
                                                   {"0", false, true},
                                                   {"-1", true, true},
                                                   {"t", true, false},
                                                   {"f", false, false}}};

std::optional<bool> truthOfText(std::string_view text, bool ruleData) {
    text = withoutTrailingBlanks(text);
    for (const TruthWord& entry : kTruthWords) {
        if ((entry.inRules || !ruleData) && encoding::equalsIgnoringAsciiCase(text, entry.word)) {
            return entry.truth;
        }
    }
    return std::nullopt;
}

// "-0.00", "12.5", ".5": zero when every digit is; none when it is not a plain number.
std::optional<bool> truthOfDecimal(std::string_view digits) {
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        digits.remove_prefix(1);
    }
    bool anyDigit = false;
    bool nonZero = false;
    bool point = false;
    for (char c : digits) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            nonZero = nonZero || c != '0';
        } else {
            return std::nullopt;
        }
    }
    return anyDigit ? std::optional<bool>(nonZero) : std::nullopt;
}

// The truth a record's value stands for when it looks like a yes/no value: any number, zero or not,
// or one of the truth words; none for anything else.
std::optional<bool> truthOf(const core::Value& value) {
    if (const auto* text = value.get<std::string>()) {
        return truthOfText(*text, false);
    }
    if (const auto* integer = value.get<std::int64_t>()) {
        return *integer != 0;
    }
    if (const auto* decimal = value.get<core::Decimal>()) {
        return truthOfDecimal(decimal->digits);
    }
    if (const auto* number = value.get<double>()) {
        return std::isnan(*number) ? std::nullopt : std::optional<bool>(*number != 0);
    }
    return std::nullopt; // Null, dates and bytes say nothing about yes or no
}

} // namespace

CategoryMask::CategoryMask(const definition::CategoryRules& rules, const ColumnResolver& resolve) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const definition::CategoryRule& rule = rules[i];
        if (rule.active.empty()) {
            break; // the rules in use are contiguous from the first
        }
        if (rule.active != "1") {
            continue;
        }
        ActiveRule active{std::uint32_t{1} << i, std::nullopt, rule.fieldData, rule.partString == "1", std::nullopt};
        if (!rule.fieldName.empty()) {
            active.column = resolve(rule.fieldName);
        }
        // A yes/no column reads as True/False, 1/0, -1 or t/f depending on the driver, and the dialog
        // offers the German words too: a Boolean rule matches by meaning. Other data keeps the text compare.
        if (rule.fieldType == "Boolean") {
            active.truth = truthOfText(rule.fieldData, true);
        }
        if (active.partString) {
            active.data = encoding::foldCase(active.data);
        }
        m_rules.push_back(std::move(active));
    }
}

std::vector<int> CategoryMask::keepOnly(std::int32_t held) {
    std::uint32_t set = 0;
    for (const ActiveRule& rule : m_rules) {
        set |= rule.bit;
    }
    const std::uint32_t dropped = set & ~static_cast<std::uint32_t>(held);
    std::erase_if(m_rules, [dropped](const ActiveRule& rule) { return (rule.bit & dropped) != 0; });
    std::vector<int> numbers;
    for (int bit = 0; bit < 32; ++bit) {
        if ((dropped >> bit & 1U) != 0) {
            numbers.push_back(bit + 1);
        }
    }
    return numbers;
}

std::int32_t CategoryMask::evaluate(const Row& row) const {
    std::uint32_t mask = 0;
    std::string text;
    for (const ActiveRule& rule : m_rules) {
        if (!rule.column) {
            mask |= rule.bit;
            continue;
        }
        const core::Value& value = row.value(*rule.column);
        if (value.isNull()) {
            continue;
        }
        bool matches = false;
        if (rule.truth) {
            const std::optional<bool> truth = truthOf(value);
            matches = truth && *truth == *rule.truth;
        } else {
            text.clear();
            core::appendText(text, value);
            const std::string_view trimmed = withoutTrailingBlanks(text);
            matches = rule.partString ? encoding::foldCase(trimmed).find(rule.data) != std::string::npos
                                      : trimmed == rule.data;
        }
        if (matches) {
            mask |= rule.bit;
        }
    }
    return static_cast<std::int32_t>(mask);
}

} // namespace korvex::transfer
