#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvex::core {

// The one error type of the system: the error number the user sees (signed 32-bit, as the message
// table keys it) and the words of the driver, the server or the system that caused it.
class Error : public std::runtime_error {
public:
    Error(std::int32_t number, std::string detail);

    std::int32_t number() const noexcept { return m_number; }
    const std::string& detail() const noexcept { return m_detail; }

private:
    std::int32_t m_number;
    std::string m_detail;
};

} // namespace korvex::core
