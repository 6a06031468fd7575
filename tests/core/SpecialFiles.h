#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace korvex::testing {

// Files that are not regular files, made for real: a reader that forgot to check would block on the
// FIFO (no writer ever comes) or read /dev/zero until memory runs out.
enum class SpecialFile { Fifo, LinkToDevZero };

inline const std::vector<SpecialFile>& specialFiles() {
    static const std::vector<SpecialFile> all = {SpecialFile::Fifo, SpecialFile::LinkToDevZero};
    return all;
}

inline const char* specialFileName(SpecialFile kind) {
    return kind == SpecialFile::Fifo ? "a FIFO" : "a symbolic link to /dev/zero";
}

inline void makeSpecialFile(SpecialFile kind, const std::filesystem::path& path) {
    if (kind == SpecialFile::Fifo) {
        if (::mkfifo(path.c_str(), 0600) != 0) {
            throw std::system_error(errno, std::generic_category(), "mkfifo " + path.string());
        }
    } else {
        std::filesystem::create_symlink("/dev/zero", path);
    }
}

// A reader that blocks would hang the whole run; the alarm's default action ends the test process,
// which then fails instead. Nothing is measured: the limit only turns "for ever" into a failure.
class HangGuard {
public:
    HangGuard() { ::alarm(120); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
    ~HangGuard() { ::alarm(0); }
};

} // namespace korvex::testing
