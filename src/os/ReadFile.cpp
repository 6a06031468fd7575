/*
 * Reads a whole regular file into a string, turning every failure into core::Error, and tests
 * whether a path is a regular file. readWholeFile opens the path without blocking and checks the
 * descriptor it opened with fstat, so the file that was checked is the file that is read. It
 * applies an optional size limit both before and during reading, then reads 64 KiB blocks until
 * end of file.
 */
#include "os/ReadFile.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "os/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace korvex::os {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
    // A missing file is reported as FileNotFound; every other errno is reported as FileAccess.
    const std::int32_t number = error == ENOENT ? core::errors::FileNotFound : core::errors::FileAccess;
    throw core::Error(number, "cannot read " + path.string() + ": " + std::strerror(error));
}

// Used for refusals that have no errno; these are always reported as FileAccess.
[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& reason) {
    throw core::Error(core::errors::FileAccess, "cannot read " + path.string() + ": " + reason);
}

// Only non-regular modes reach this.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "of an unknown kind";
}

[[noreturn]] void refuseTooLarge(const std::filesystem::path& path, std::size_t limit) {
    refuse(path, "the file is larger than " + std::to_string(limit) + " bytes, the most this file may have");
}

} // namespace

// A nullopt sizeLimit reads the file whatever its size.
std::string readWholeFile(const std::filesystem::path& path, std::optional<std::size_t> sizeLimit) {
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one, for ever.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) {
        fail(path, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        fail(path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        refuse(path, std::string("it is not a regular file but ") + kindOf(info.st_mode));
    }
    // The stat size only sizes the reservation; reading goes on until read returns 0.
    const auto size = static_cast<std::size_t>(info.st_size);
    // For example, with a limit of 65536 a file of 70000 bytes is refused before any byte is read.
    if (sizeLimit && size > *sizeLimit) {
        refuseTooLarge(path, *sizeLimit);
    }
    // Back to ordinary reads now that it is known not to be a FIFO.
    if (const int flags = ::fcntl(file.get(), F_GETFL);
        flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
        fail(path, errno);
    }
    std::string bytes;
    // Both allocation failures that reserve or append can throw are reported as FileAccess, with
    // the stat size in the message.
    try {
        bytes.reserve(size);
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(path, errno);
            }
            if (got == 0) {
                // A read of 0 bytes is end of file.
                return bytes;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
            // The file may grow while it is read.
            if (sizeLimit && bytes.size() > *sizeLimit) {
                refuseTooLarge(path, *sizeLimit);
            }
        }
    } catch (const std::bad_alloc&) {
        refuse(path, "the file of " + std::to_string(size) + " bytes does not fit in memory");
    } catch (const std::length_error&) {
        refuse(path, "the file of " + std::to_string(size) + " bytes does not fit in memory");
    }
}

bool isExistingFile(const std::string& path) {
    std::error_code error;
    // is_regular_file follows symbolic links, and any error gives false.
    return std::filesystem::is_regular_file(path, error);
}

} // namespace korvex::os
