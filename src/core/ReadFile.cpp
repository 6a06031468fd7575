/*
 * Reads a whole file through a POSIX descriptor in 64 KiB chunks, turning open and read failures
 * into core::Error carrying the system's reason.
 */
#include "core/ReadFile.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace korvex::core {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
    // Only a missing path is FileNotFound; denied permission and every other error are FileAccess.
    const std::int32_t number = error == ENOENT ? errors::FileNotFound : errors::FileAccess;
    throw Error(number, "cannot read " + path.string() + ": " + std::strerror(error));
}

} // namespace

std::string readWholeFile(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        fail(path, errno);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) {
                continue;
            }
            fail(path, errno);
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace korvex::core
