#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace korvex::transfer {

// Ends the read transactions a connection's owner leaves open: between reads the owner may wait a
// long time (a slow source, an output nobody reads on), and a read transaction held that long keeps
// the pages other programs commit from being copied out of the archive's log, which then grows.
//
// While transactions are being started, `endIfOld` is called on a thread of this class about every
// `age`. It must not wait for the owner (it skips a turn while the connection is in use) and returns
// whether a transaction is still open, to be looked at again.
class ReadExpiry {
public:
    ReadExpiry(std::function<bool()> endIfOld, std::chrono::milliseconds age);
    ReadExpiry(const ReadExpiry&) = delete;
    ReadExpiry& operator=(const ReadExpiry&) = delete;
    // Waits for the thread; `endIfOld` is not called afterwards.
    ~ReadExpiry();

    // The owner began a read transaction.
    void started();

private:
    void run() noexcept;

    const std::function<bool()> m_endIfOld;
    const std::chrono::milliseconds m_age;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::uint64_t m_starts = 0;  // transactions begun
    std::uint64_t m_watched = 0; // m_starts when the thread last found none open
    bool m_stopping = false;
    std::thread m_thread; // started with the first transaction
};

} // namespace korvex::transfer
