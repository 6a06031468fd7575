/*
 * Counts the requests an access log gained since a mark: mark() records the file's size, and
 * requestsSinceMark() reads from that offset on, tallying each access line by its HTTP method.
 */
#include "AccessLog.h"

#include <fstream>

namespace fs = std::filesystem;

namespace korvex::bench {

AccessLog::AccessLog(fs::path file) : m_file(std::move(file)) {}

void AccessLog::mark() {
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(m_file, missing);
    // A log that is not there yet marks offset 0, so everything it later holds counts.
    m_mark = missing ? 0 : size;
}

std::string AccessLog::requestsSinceMark() const {
    std::ifstream log(m_file, std::ios::binary);
    if (!log) {
        return "no access log";
    }
    log.seekg(static_cast<std::streamoff>(m_mark));
    // aiohttp's line: INFO:aiohttp.access:127.0.0.1 [date] "PUT /path HTTP/1.1" 201 ...
    std::map<std::string, int> byMethod;
    int total = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find("aiohttp.access") == std::string::npos) {
            continue;
        }
        const std::size_t quote = line.find('"');
        const std::size_t space = line.find(' ', quote + 1);
        if (quote == std::string::npos || space == std::string::npos) {
            continue;
        }
        // The method is the word between the first quote and the next space: for "PUT /path
        // HTTP/1.1" it is PUT.
        ++byMethod[line.substr(quote + 1, space - quote - 1)];
        ++total;
    }
    std::string text = std::to_string(total) + " (";
    for (const auto& [method, count] : byMethod) {
        // Methods come out in the map's alphabetical order, so 3 lines give "3 (PUT 2, REPORT 1)"
        // and none give "0 ()".
        text += (text.back() == '(' ? "" : ", ") + method + " " + std::to_string(count);
    }
    return text + ")";
}

} // namespace korvex::bench
