#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <stdexcept>

namespace korvex::localstore {

// A file the store keeps beside an archive's database (the run lock, the writers' turn marker), taken
// as SQLite takes its own -wal and -shm: never through a symbolic link, and, when root makes it, with
// the owner and group of the database, so that a run by root does not lock the archive's own account out.

// Read and write for each class of account that may write a file of mode `databaseMode`, nothing for
// the others: an account that may only read the archive cannot open the file and so cannot lock it.
mode_t sideFileMode(mode_t databaseMode);

// Thrown for a side file that exists but is no regular file (a folder, a pipe, a device).
class NotARegularFile : public std::runtime_error {
public:
    NotARegularFile() : std::runtime_error("not a regular file") {}
};

// Opens `file` for reading and writing; a missing one is created with exactly `mode` (whatever the
// umask) and, when the process runs as root, with the owner and group of `database`. Refuses a symbolic
// link (ELOOP). An existing file is given the same where this account may (its owner, or root).
// Returns the descriptor, to be closed by the caller; throws std::system_error with the system's
// error, or NotARegularFile.
int openSideFile(const std::filesystem::path& file, const struct stat& database, mode_t mode);

// Gives the open file `fd` the owner and group of `like` when the process runs as root, and `mode`.
// Throws std::system_error.
void takeOwnerAndMode(int fd, const struct stat& like, mode_t mode);

} // namespace korvex::localstore
