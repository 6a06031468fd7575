#pragma once

#include <stdexcept>
#include <string>

namespace korvex::transfer {

// A failed SQLite call, with its extended result code. The archive layer turns it into a core::Error
// that names the archive and says what failed in the user's terms.
class SqliteFailure : public std::runtime_error {
public:
    SqliteFailure(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}

    int code() const noexcept { return m_code; }
    int primaryCode() const noexcept { return m_code & 0xFF; }

private:
    int m_code;
};

} // namespace korvex::transfer
