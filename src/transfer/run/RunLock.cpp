/*
 * Takes an exclusive, non-blocking flock on a per-user file named after a hash of the David root
 * and the archive path, so a second run into the same archive fails at once. The lock lasts as
 * long as the RunLock object keeps its descriptor open.
 */
#include "transfer/run/RunLock.h"

#include "core/CaseFold.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvex::transfer {

namespace {

// Both spellings of a path a definition file may hold name the same archive.
std::string archiveKey(const std::string& davidRoot, const std::string& archive) {
    // The newline keeps root and archive apart, so "a" + "bc" and "ab" + "c" give different keys.
    // Backslashes become slashes and case is folded, so C:\X and c:/x give one key.
    std::string key = davidRoot + '\n' + archive;
    for (char& c : key) {
        if (c == '\\') {
            c = '/';
        }
    }
    return core::foldCase(key);
}

std::filesystem::path lockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path to an existing folder is used; anything else falls back to the system
    // temporary folder.
    if (runtime != nullptr && runtime[0] == '/' && std::filesystem::is_directory(runtime)) {
        return runtime;
    }
    return std::filesystem::temp_directory_path();
}

std::filesystem::path lockFile(const std::string& key) {
    char name[64];
    // The user id keeps users apart in a shared temporary folder. Two keys with equal hashes share
    // one lock file.
    std::snprintf(name, sizeof name, "korvex-%u-run-%016zx.lock", static_cast<unsigned>(::getuid()),
                  std::hash<std::string>{}(key));
    return lockFolder() / name;
}

} // namespace

RunLock::RunLock(const std::string& davidRoot, const std::string& archive) {
    const auto path = lockFile(archiveKey(davidRoot, archive));
    // O_NOFOLLOW refuses a symbolic link at the lock path. The file is created readable and
    // writable only by its owner.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        throw core::Error(core::errors::FileAccess,
                          "cannot open the run lock " + path.string() + ": " + std::strerror(errno));
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which may change it.
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        // EWOULDBLOCK means another run holds the lock; any other error is reported as a file
        // access failure.
        if (error == EWOULDBLOCK) {
            throw core::Error(core::errors::InvalidProcedureCall,
                              "another transfer into the archive " + archive + " is running");
        }
        throw core::Error(core::errors::FileAccess, "cannot lock " + path.string() + ": " + std::strerror(error));
    }
}

RunLock::~RunLock() {
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock
    }
}

} // namespace korvex::transfer
