/*
 * Holds the per-collection run lock. The lock file's name comes from a stable hash of the
 * collection URL and sits in the user's runtime folder, or else in the temporary folder with the
 * user id in the name. The constructor opens the file, checks that it is a regular file owned by
 * this account, and waits for an exclusive lock. The lock lasts as long as m_file stays open.
 */
#include "backends/carddav/CollectionLock.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "os/ExclusiveLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace korvex::carddav {

namespace fs = std::filesystem;

namespace {

// FNV-1a: the same name for the same URL in every build and every run.
std::uint64_t stableHash(const std::string& text) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    return hash;
}

core::Error lockError(const fs::path& file, const std::string& what) {
    return core::Error(core::errors::ServerError, "cannot " + what + " the run lock " + file.string());
}

int openLockFile(const fs::path& file) {
    // O_NOFOLLOW refuses a symbolic link in place of the file; 0600 keeps a newly made file to
    // this account.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw lockError(file, std::string("open: ") + std::strerror(errno));
    }
    struct stat info {};
    // A file another account planted in a shared temporary folder must not decide over our runs.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        throw lockError(file, "use (not a regular file of this account)");
    }
    return fd;
}

} // namespace

fs::path collectionLockFile(const std::string& collectionUrl, const os::EnvironmentLookup& environment) {
    char name[64];
    // The hash as 16 zero-padded hex digits, so each URL maps to one fixed-length name.
    std::snprintf(name, sizeof name, "korvex-carddav-%016llx.lock",
                  static_cast<unsigned long long>(stableHash(collectionUrl)));
    // An unset or empty XDG_RUNTIME_DIR, or one that is not a directory, falls back to the
    // temporary folder.
    if (const auto runtime = environment("XDG_RUNTIME_DIR");
        runtime && !runtime->empty() && fs::is_directory(*runtime)) {
        return fs::path(*runtime) / name;
    }
    std::string perUser = "u";
    perUser += std::to_string(::geteuid());
    perUser += '-';
    perUser += name;
    return fs::temp_directory_path() / perUser;
}

CollectionLock::CollectionLock(const fs::path& file, const std::string& collectionUrl,
                               const std::function<bool()>& stillWaiting)
    : m_file(openLockFile(file)) {
    bool locked = false;
    try {
        locked = os::waitForExclusiveLock(m_file.get(), stillWaiting);
    } catch (const std::system_error& failure) {
        throw lockError(file, std::string("take: ") + failure.code().message());
    }
    // False means stillWaiting gave up before the lock came free.
    if (!locked) {
        throw core::Error(core::errors::Interrupted,
                          "the transfer was cancelled while it waited for another transfer into " + collectionUrl);
    }
}

} // namespace korvex::carddav
