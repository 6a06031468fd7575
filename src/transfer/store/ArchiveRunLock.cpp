/*
 * Takes an exclusive flock on a lock file beside the archive database. While another holder has
 * it, the constructor polls every 100 ms until the caller's callback says to stop waiting. The
 * lock file gets read and write for the same account classes that may write the database, so every
 * account that can run into the archive can also open the lock. The descriptor stays in m_file for
 * the object's lifetime.
 */
#include "transfer/store/ArchiveRunLock.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "transfer/store/ArchiveFile.h"
#include "transfer/store/StoreError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace korvex::transfer {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

// Read and write for each class of account that may write the database, nothing for the others.
mode_t lockModeFor(mode_t databaseMode) {
    // A database mode of 0664 gives 0660; 0644 gives 0600.
    mode_t mode = 0;
    if (databaseMode & S_IWUSR) {
        mode |= S_IRUSR | S_IWUSR;
    }
    if (databaseMode & S_IWGRP) {
        mode |= S_IRGRP | S_IWGRP;
    }
    if (databaseMode & S_IWOTH) {
        mode |= S_IROTH | S_IWOTH;
    }
    return mode;
}

core::Error lockError(const fs::path& file, const char* what, int error) {
    return storeError("cannot " + std::string(what) + " the run lock " + file.string() + ": " + std::strerror(error));
}

int openLockFile(const fs::path& folder) {
    const fs::path file = folder / kRunLockFileName;
    struct stat database {};
    // The database must exist, since its mode decides the lock's; a failed stat is reported as
    // failing to open the lock.
    if (::stat((folder / kArchiveFileName).c_str(), &database) != 0) {
        throw lockError(file, "open", errno);
    }
    const mode_t mode = lockModeFor(database.st_mode);
    // O_EXCL tells creation apart from an existing file, so only the process that creates the file
    // sets its mode.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
        // The umask must not take the group's share away when the database grants it.
        ::fchmod(fd, mode);
        return fd;
    }
    if (errno != EEXIST) {
        throw lockError(file, "create", errno);
    }
    // Another process created the file first, and its mode stays as that process set it.
    fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        throw lockError(file, "open", errno);
    }
    struct stat info {};
    // Anything but a regular file at the lock path is refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        ::close(fd);
        throw storeError("the run lock " + file.string() + " is not a regular file" +
                         (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    }
    return fd;
}

} // namespace

ArchiveRunLock::ArchiveRunLock(const fs::path& archiveFolder, const std::function<bool()>& stillWaiting)
    : m_file(openLockFile(archiveFolder)) {
    // EINTR retries at once. EWOULDBLOCK means another holder has the lock, and the callback is
    // then asked before every sleep.
    for (;;) {
        if (::flock(m_file.get(), LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK) {
            throw lockError(archiveFolder / kRunLockFileName, "take", error);
        }
        // A false return ends the wait with an Interrupted error instead of taking the lock.
        if (!stillWaiting()) {
            throw core::Error(core::errors::Interrupted, "the transfer was cancelled while it waited for another "
                                                         "transfer into the archive " +
                                                             archiveFolder.string());
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace korvex::transfer
