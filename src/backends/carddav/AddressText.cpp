/*
 * Converts between item values and the text a vCard holds, and between a 32-bit category mask and
 * the list of category names. Dates and timestamps become ISO 8601 dates, and every other value
 * becomes its text.
 */
#include "backends/carddav/AddressText.h"

#include "core/IsoDate.h"
#include "core/ValueText.h"

#include <algorithm>
#include <variant>

namespace korvex::carddav {

std::optional<std::string> cardText(const core::Value& value) {
    std::string text;
    if (const auto* date = std::get_if<core::Date>(&value.variant())) {
        text = core::isoDate(*date).str();
    } else if (const auto* timestamp = std::get_if<core::Timestamp>(&value.variant())) {
        // A timestamp keeps only its date part in the card.
        text = core::isoDate(timestamp->date).str();
    } else {
        text = core::toText(value);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::vector<std::string> categoryNames(std::int32_t mask, const categories::CategoryNames& names) {
    std::vector<std::string> result;
    for (std::size_t bit = 0; bit < names.size(); ++bit) {
        // Bit n of the mask stands for names[n]. With mask 5 and names[0]="A", names[2]="C", the
        // result is {"A","C"}. The cast to unsigned lets bit 31 of a negative mask count too.
        if ((static_cast<std::uint32_t>(mask) >> bit & 1U) != 0 && !names[bit].empty()) {
            result.push_back(names[bit]);
        }
    }
    return result;
}

std::int32_t categoryMask(const std::vector<std::string>& cardCategories, const categories::CategoryNames& names) {
    std::uint32_t mask = 0;
    for (std::size_t bit = 0; bit < names.size(); ++bit) {
        if (!names[bit].empty() &&
            std::find(cardCategories.begin(), cardCategories.end(), names[bit]) != cardCategories.end()) {
            mask |= 1U << bit;
        }
    }
    return static_cast<std::int32_t>(mask);
}

} // namespace korvex::carddav
