#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace korvex::bench {

// Xandikos's access log (the log file scripts/dav-servers keeps next to the netrc file): the requests a
// program sent are the lines it gained while that program ran. Radicale logs no requests at the level
// the script starts it with.
class AccessLog {
public:
    explicit AccessLog(std::filesystem::path file);

    // From here on, requests count.
    void mark();
    // The requests since the mark, by method, as "1,234 (PUT 1,200, REPORT 1, ...)".
    std::string requestsSinceMark() const;

private:
    std::filesystem::path m_file;
    std::uintmax_t m_mark = 0;
};

} // namespace korvex::bench
