/*
 * Builds an Error whose what() text is "error N", plus ": detail" when the detail is not empty,
 * for example "error 53: cannot read x".
 */
#include "core/Error.h"

namespace korvex::core {

namespace {
std::string whatText(std::int32_t number, const std::string& detail) {
    return "error " + std::to_string(number) + (detail.empty() ? std::string() : ": " + detail);
}
} // namespace

Error::Error(std::int32_t number, std::string detail)
    : std::runtime_error(whatText(number, detail)), m_number(number), m_detail(std::move(detail)) {}

} // namespace korvex::core
