#pragma once

#include "core/Value.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace korvex::transfer {

// The current record of a run, read by column position.
class Row {
public:
    virtual ~Row() = default;
    virtual const core::Value& value(std::size_t column) const = 0;
};

// Turns a column name into its position in the record set; throws error 3265 for a name the record
// set does not have.
using ColumnResolver = std::function<std::size_t(std::string_view name)>;

} // namespace korvex::transfer
