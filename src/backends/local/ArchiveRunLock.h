#pragma once

#include "archive/Archive.h"
#include "os/FileDescriptor.h"

#include <filesystem>
#include <functional>

namespace korvex::localstore {

// The run lock of one archive: an flock on a file beside the archive's database, so every path that
// leads to the archive's folder (another spelling, a symbolic link) takes the same lock, and every
// account that may write the archive shares it. The file gets the write permissions of the database
// as read and write permissions: an account that may not write the archive cannot open it and so
// cannot hold the lock against those that may. The system releases the lock when a process dies.
class ArchiveRunLock : public archive::RunLease {
public:
    // Waits while another run holds the archive, calling `stillWaiting` about every 100 ms; throws
    // core::Error (errors::Interrupted) when it returns false, and core::Error naming the file when the
    // lock cannot be taken.
    ArchiveRunLock(const std::filesystem::path& archiveFolder, const std::function<bool()>& stillWaiting);
    ArchiveRunLock(const ArchiveRunLock&) = delete;
    ArchiveRunLock& operator=(const ArchiveRunLock&) = delete;

private:
    os::FileDescriptor m_file; // closing it releases the lock
};

// The name of the lock file in an archive's folder.
constexpr std::string_view kRunLockFileName = "items.db-run";

} // namespace korvex::localstore
