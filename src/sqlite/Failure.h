#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace korvex::sqlite {

// A failed SQLite call, with its extended result code. Its user turns it into a core::Error
// that names its file and says what failed in the user's terms.
class Failure : public std::runtime_error {
public:
    Failure(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}

    int code() const noexcept { return m_code; }
    int primaryCode() const noexcept { return m_code & 0xFF; }

private:
    int m_code;
};

// The failure `code` of `db` (which may be null after a failed open), with the system's own words
// when a system call failed beneath SQLite: "unable to open database file" alone does not say that
// permission was denied or the disk is full.
Failure failure(sqlite3* db, int code);

} // namespace korvex::sqlite
