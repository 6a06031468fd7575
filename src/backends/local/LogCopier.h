#pragma once

#include "sqlite/Failure.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace korvex::sqlite {
class Connection;
} // namespace korvex::sqlite

namespace korvex::localstore {

// Copies the committed pages of an archive's write-ahead log into the archive file on a thread of its
// own (SQLite's checkpoint), so that a writer does not wait for the copying and for the two syncs
// around it after its commits: on a slow disk those waits took a quarter of a transfer.
//
// The writer's connection no longer copies by itself; it reports each commit with the log's length.
// A copy is started once the log holds `copyPages` pages. SQLite starts the log afresh only when a
// writer begins while every page is copied, which a writer that begins again at once never sees; so
// once the log holds `waitPages`, the writer waits for a copy to end, and the log stays bounded. The
// pages a copy has not reached yet are safe in the log, and the last connection to close copies them.
class LogCopier {
public:
    LogCopier(std::filesystem::path file, int copyPages, int waitPages, std::chrono::milliseconds busyTimeout);
    LogCopier(const LogCopier&) = delete;
    LogCopier& operator=(const LogCopier&) = delete;
    ~LogCopier();

    // Lets a copy in progress end and waits for the thread; later commits copy nothing.
    void stop() noexcept;

    // On the writer's thread, after a commit, with the pages the log holds now. Never throws: it is
    // called from within SQLite.
    void committed(int logPages) noexcept;

    // The first failure of a copy or of starting one, once; empty while none happened. A copy that
    // finds another one (of another program) going is no failure.
    std::optional<sqlite::Failure> takeFailure();

private:
    void run() noexcept;
    void copy() noexcept;
    void fail(sqlite::Failure failure) noexcept;

    const std::filesystem::path m_file;
    const int m_copyPages;
    const int m_waitPages;
    const std::chrono::milliseconds m_busyTimeout;
    std::unique_ptr<sqlite::Connection> m_db; // used by the thread alone while it runs

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_copied;
    std::uint64_t m_requested = 0; // copies asked for
    std::uint64_t m_done = 0;      // copies ended, in the order asked for
    bool m_stopping = false;
    std::optional<sqlite::Failure> m_failure;
    std::thread m_thread; // started by the first request
};

} // namespace korvex::localstore
