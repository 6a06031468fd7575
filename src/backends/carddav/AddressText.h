#pragma once

#include "categories/CategoryCatalogue.h"
#include "core/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex::carddav {

// A value as a card holds it: dates in ISO 8601 (what BDAY means), everything else as the value's text.
// Empty text has no value: a card has no empty properties.
std::optional<std::string> cardText(const core::Value& value);

// The categories of a mask by their names in the category catalogue; a category without a name has
// none to write and is left out.
std::vector<std::string> categoryNames(std::int32_t mask, const categories::CategoryNames& names);
// The mask of the named categories; names the catalogue does not know are not in it.
std::int32_t categoryMask(const std::vector<std::string>& cardCategories, const categories::CategoryNames& names);

} // namespace korvex::carddav
