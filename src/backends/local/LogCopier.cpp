#include "backends/local/LogCopier.h"

#include "sqlite/Connection.h"

#include <sqlite3.h>

#include <exception>
#include <utility>

namespace korvex::localstore {

LogCopier::LogCopier(std::filesystem::path file, int copyPages, int waitPages, std::chrono::milliseconds busyTimeout)
    : m_file(std::move(file)), m_copyPages(copyPages), m_waitPages(waitPages), m_busyTimeout(busyTimeout) {}

LogCopier::~LogCopier() {
    stop();
}

void LogCopier::stop() noexcept {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LogCopier::committed(int logPages) noexcept {
    if (logPages < m_copyPages) {
        return;
    }
    std::unique_lock lock(m_mutex);
    if (m_stopping) {
        return;
    }
    // A start that fails is reported and tried again at the next commit: nothing else copies the log.
    if (!m_thread.joinable()) {
        try {
            m_db = std::make_unique<sqlite::Connection>(m_file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
            sqlite3_busy_timeout(m_db->handle(), static_cast<int>(m_busyTimeout.count()));
            // The syncs around a copy follow the connection that copies.
            m_db->exec("PRAGMA synchronous = NORMAL");
            // Reads the archive's header, and with it the page size the log is copied in.
            m_db->exec("SELECT count(*) FROM sqlite_master");
            m_thread = std::thread(&LogCopier::run, this);
        } catch (const sqlite::Failure& failure) {
            m_db.reset();
            if (!m_failure) {
                m_failure = failure;
            }
            return;
        } catch (const std::exception& error) {
            m_db.reset();
            if (!m_failure) {
                m_failure = sqlite::Failure(SQLITE_ERROR, error.what());
            }
            return;
        }
    }
    const std::uint64_t request = ++m_requested;
    m_wake.notify_one();
    if (logPages >= m_waitPages) {
        m_copied.wait(lock, [&] { return m_done >= request || m_stopping; });
    }
}

std::optional<sqlite::Failure> LogCopier::takeFailure() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_failure, std::nullopt);
}

void LogCopier::run() noexcept {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || m_requested > m_done; });
        if (m_stopping) {
            break;
        }
        // Every request made until now is met by this one copy.
        const std::uint64_t meets = m_requested;
        lock.unlock();
        copy();
        lock.lock();
        m_done = meets;
        m_copied.notify_all();
    }
    m_copied.notify_all();
    lock.unlock();
    m_db.reset();
}

void LogCopier::copy() noexcept {
    int logPages = 0;
    int copiedPages = 0;
    const int rc =
        sqlite3_wal_checkpoint_v2(m_db->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages);
    // Busy: another connection is copying the same log, which serves as well.
    if (rc != SQLITE_OK && (rc & 0xFF) != SQLITE_BUSY) {
        fail(sqlite::failure(m_db->handle(), rc));
    }
}

void LogCopier::fail(sqlite::Failure failure) noexcept {
    const std::lock_guard lock(m_mutex);
    if (!m_failure) {
        m_failure = std::move(failure);
    }
}

} // namespace korvex::localstore
