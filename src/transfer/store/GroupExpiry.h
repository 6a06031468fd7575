#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace korvex::transfer {

// Ends the groups a connection's owner leaves open: between calls the owner may wait a long time (a
// slow source, an output nobody reads on, a message box at the end of a run). A group of changes held
// that long keeps other writers out and its changes uncommitted; a read transaction held that long
// keeps the pages other programs commit from being copied out of the archive's log, which then grows.
//
// While groups are being begun, `endIfOld` is called on a thread of this class about every `age`. It
// must not wait for the owner (it skips a turn while the connection is in use) and returns whether a
// group is still open, to be looked at again.
class GroupExpiry {
public:
    GroupExpiry(std::function<bool()> endIfOld, std::chrono::milliseconds age);
    GroupExpiry(const GroupExpiry&) = delete;
    GroupExpiry& operator=(const GroupExpiry&) = delete;
    // Waits for the thread; `endIfOld` is not called afterwards.
    ~GroupExpiry();

    // The owner began a group.
    void started();

private:
    void run() noexcept;

    const std::function<bool()> m_endIfOld;
    const std::chrono::milliseconds m_age;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::uint64_t m_starts = 0;  // groups begun
    std::uint64_t m_watched = 0; // m_starts when the thread last found none open
    bool m_stopping = false;
    std::thread m_thread; // started with the first group
};

} // namespace korvex::transfer
