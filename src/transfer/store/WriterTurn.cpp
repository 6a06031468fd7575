/*
 * Coordinates turns between writers through flock on one shared lock file. A connection that wants
 * in holds a shared lock from waiting() until doneWaiting(). The current writer asks
 * othersWaiting() by trying an exclusive lock without blocking, and letWaitersIn() polls that
 * answer every millisecond until nobody waits or the limit passes. If the file could not be
 * opened, m_fd stays negative: waiting() then does nothing and othersWaiting() reports nobody.
 */
#include "transfer/store/WriterTurn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

namespace korvex::transfer {

WriterTurn::WriterTurn(const std::filesystem::path& file) noexcept
    : m_fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {}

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
    // A connection that holds its own shared lock does not probe; an exclusive flock on the same
    // open file would convert its own lock instead of testing for others.
    if (m_fd < 0 || m_waiting) {
        return false;
    }
    // The exclusive lock can only be granted while no shared lock is held, so when this call fails
    // someone is waiting; when it succeeds it is released at once.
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

} // namespace korvex::transfer
