/*
 * Takes an exclusive flock by polling with non-blocking attempts every 100 ms, which lets the
 * caller decide through stillWaiting when to stop waiting.
 */
#include "os/ExclusiveLock.h"

#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace korvex::os {

bool waitForExclusiveLock(int fd, const std::function<bool()>& stillWaiting) {
    constexpr std::chrono::milliseconds kPollInterval{100};
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        const int error = errno;
        // An interrupted attempt is retried at once, without asking stillWaiting.
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK) {
            throw std::system_error(error, std::generic_category(), "flock");
        }
        // On contention stillWaiting is asked before each sleep, including right after the first
        // failed attempt.
        if (!stillWaiting()) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace korvex::os
