#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

namespace korvex::localstore {

// Takes turns between processes that write one archive. SQLite lets a waiting writer poll for the
// lock, and a writer that commits a group and begins the next at once would win nearly every time,
// so a second transfer into the same archive would starve and time out. A writer that waits holds a
// shared lock on a small file beside the archive; a writer that has just committed a group and sees
// it held pauses until the waiter has taken over.
class WriterTurn {
public:
    // `file`: the marker file beside the database whose status is `database`, created when missing with
    // the database's write permissions (and, by root, its owner), so an account that may only read the
    // archive cannot hold it. Without it (a folder it cannot be made in) nobody waits politely. A symbolic
    // link or a file that is no regular file there throws core::Error: it is never followed or used.
    WriterTurn(const std::filesystem::path& file, const struct stat& database);
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;
    ~WriterTurn();

    // Marks this writer as waiting for the write lock; stays marked until doneWaiting().
    void waiting() noexcept;
    void doneWaiting() noexcept;

    // After a commit: if another writer is waiting, pause until it has the lock (at most `limit`).
    void letWaitersIn(std::chrono::milliseconds limit) noexcept;

private:
    bool othersWaiting() noexcept;

    int m_fd = -1;
    bool m_waiting = false;
};

} // namespace korvex::localstore
