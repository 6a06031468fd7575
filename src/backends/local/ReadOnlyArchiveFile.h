#pragma once

#include "os/FileDescriptor.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

namespace korvex::sqlite {
class Connection;
} // namespace korvex::sqlite

namespace korvex::localstore {

// An archive file opened by a program that only reads it: no file is created beside it and no byte of
// it changes, and an account that may only read the archive can open it.
//
// With the archive's log (-wal) present, SQLite reads through the log and its index (-shm), the shared
// memory in which every reader marks its place; a read-only connection copies nothing into the file
// and never writes the log. Without the log no connection has the
// archive open and every committed change is in the file itself, but SQLite would create the log and
// its index just to read: the file is then read as it stands (SQLite's immutable mode). A shared lock
// on SQLite's own lock bytes keeps a writer that comes meanwhile from copying its log into the file
// when it closes; a writer that copies its log while it still runs (after many changes) is found by the
// file's change time, and the reading is refused from then on instead of going on with a mixed view.
class ReadOnlyArchiveFile {
public:
    // Throws core::Error naming `archiveName` when the file cannot be looked at.
    ReadOnlyArchiveFile(std::filesystem::path file, std::string archiveName);
    ReadOnlyArchiveFile(const ReadOnlyArchiveFile&) = delete;
    ReadOnlyArchiveFile& operator=(const ReadOnlyArchiveFile&) = delete;
    ~ReadOnlyArchiveFile();

    // A new read-only connection (throws sqlite::Failure).
    std::unique_ptr<sqlite::Connection> open() const;
    // After reading: throws core::Error when another program has written the file since it was opened
    // and so what was read may mix two states of the archive.
    void checkUnchanged() const;

private:
    std::filesystem::path m_file;
    std::string m_name;
    bool m_asItStands = false;
    os::FileDescriptor m_lock;
    struct stat m_opened {};
};

} // namespace korvex::localstore
