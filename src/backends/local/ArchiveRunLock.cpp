/*
 * Opens the lock file beside an archive's database and blocks until it holds an exclusive lock on
 * it. openLockFile reads the database's stat so that openSideFile can derive the lock file's owner
 * and mode from it. The constructor then waits through waitForExclusiveLock, turning system errors
 * into store errors and a false return into an Interrupted error.
 */
#include "backends/local/ArchiveRunLock.h"

#include "backends/local/ArchiveFile.h"
#include "backends/local/SideFile.h"
#include "backends/local/StoreError.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "os/ExclusiveLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace korvex::localstore {

namespace fs = std::filesystem;

namespace {

core::Error lockError(const fs::path& file, const char* what, int error) {
    return storeError("cannot " + std::string(what) + " the run lock " + file.string() + ": " + std::strerror(error));
}

int openLockFile(const fs::path& folder) {
    const fs::path file = folder / kRunLockFileName;
    struct stat database {};
    // The database must already exist, since its stat supplies the lock file's mode; a missing
    // database is reported as a failure to open the lock file.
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
    // m_file is already open here, so if the constructor throws, the descriptor is closed as the
    // member is destroyed.
    bool locked = false;
    try {
        locked = os::waitForExclusiveLock(m_file.get(), stillWaiting);
    } catch (const std::system_error& failure) {
        throw lockError(archiveFolder / kRunLockFileName, "take", failure.code().value());
    }
    if (!locked) {
        throw core::Error(core::errors::Interrupted, "the transfer was cancelled while it waited for another "
                                                     "transfer into the archive " +
                                                         archiveFolder.string());
    }
}

} // namespace korvex::localstore
