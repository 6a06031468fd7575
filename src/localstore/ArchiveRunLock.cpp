/*
 * Serializes transfers into one local archive with an exclusive flock on a lock file beside the
 * archive database. The constructor opens that file, then tries the lock without blocking, polling
 * every 100 ms for as long as the caller's stillWaiting callback returns true.
 */
#include "localstore/ArchiveRunLock.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "localstore/ArchiveFile.h"
#include "localstore/SideFile.h"
#include "localstore/StoreError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace korvex::localstore {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

core::Error lockError(const fs::path& file, const char* what, int error) {
    return storeError("cannot " + std::string(what) + " the run lock " + file.string() + ": " + std::strerror(error));
}

int openLockFile(const fs::path& folder) {
    const fs::path file = folder / kRunLockFileName;
    struct stat database {};
    // The database file must exist; its stat is passed on so that the lock file's mode is derived
    // from the database's mode.
    if (::stat((folder / kArchiveFileName).c_str(), &database) != 0) {
        throw lockError(file, "open", errno);
    }
    try {
        return openSideFile(file, database, sideFileMode(database.st_mode));
    } catch (const std::system_error& failure) {
        throw lockError(file, "open", failure.code().value());
    } catch (const NotARegularFile&) {
        throw storeError("the run lock " + file.string() + " is not a regular file");
    }
}

} // namespace

ArchiveRunLock::ArchiveRunLock(const fs::path& archiveFolder, const std::function<bool()>& stillWaiting)
    : m_file(openLockFile(archiveFolder)) {
    for (;;) {
        if (::flock(m_file.get(), LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        const int error = errno;
        // A signal interrupted the call, so it is retried at once without asking the caller.
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK) {
            throw lockError(archiveFolder / kRunLockFileName, "take", error);
        }
        // EWOULDBLOCK means another holder has the lock; the callback is asked before each sleep,
        // so a cancel is seen within one poll interval.
        if (!stillWaiting()) {
            throw core::Error(core::errors::Interrupted, "the transfer was cancelled while it waited for another "
                                                         "transfer into the archive " +
                                                             archiveFolder.string());
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace korvex::localstore
