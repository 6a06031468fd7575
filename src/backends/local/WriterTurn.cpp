/*
 * Lets writers of one archive take turns through flock locks on a marker file beside the database.
 * A writer about to wait calls waiting(), which takes a shared lock, and calls doneWaiting() once
 * it has the write lock. A writer that has just committed calls letWaitersIn(), which polls
 * othersWaiting() every millisecond until no shared lock is held elsewhere or the limit passes.
 * When the file cannot be opened the descriptor is -1 and every method does nothing.
 */
#include "backends/local/WriterTurn.h"

#include "backends/local/SideFile.h"
#include "backends/local/StoreError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace korvex::localstore {

namespace {

int openTurnFile(const std::filesystem::path& file, const struct stat& database) {
    try {
        return openSideFile(file, database, sideFileMode(database.st_mode));
    } catch (const std::system_error& failure) {
        // Only ELOOP is taken as a symbolic link at the path; every other system error leaves the
        // store without turns.
        if (failure.code().value() == ELOOP) {
            throw storeError("the writers' turn file " + file.string() +
                             " is a symbolic link; remove it, the store never follows one there");
        }
        return -1; // the archive is still written, only without taking turns
    } catch (const NotARegularFile&) {
        throw storeError("the writers' turn file " + file.string() + " is not a regular file");
    }
}

} // namespace

WriterTurn::WriterTurn(const std::filesystem::path& file, const struct stat& database)
    : m_fd(openTurnFile(file, database)) {}

WriterTurn::~WriterTurn() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void WriterTurn::waiting() noexcept {
    if (m_fd >= 0 && !m_waiting) {
        // flock locks belong to this open file, so two connections of one process also see each other.
        m_waiting = ::flock(m_fd, LOCK_SH) == 0;
    }
}

void WriterTurn::doneWaiting() noexcept {
    if (m_waiting) {
        ::flock(m_fd, LOCK_UN);
        m_waiting = false;
    }
}

bool WriterTurn::othersWaiting() noexcept {
    // Probing while this writer holds its own shared lock would convert that lock to exclusive,
    // and the unlock after it would drop the lock.
    if (m_fd < 0 || m_waiting) {
        return false;
    }
    // The non-blocking exclusive lock succeeds only while no other open file holds a lock; it is
    // released at once so it never blocks a waiter.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(m_fd, LOCK_UN);
        return false;
    }
    return true;
}

void WriterTurn::letWaitersIn(std::chrono::milliseconds limit) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (othersWaiting() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace korvex::localstore
