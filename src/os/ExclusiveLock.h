#pragma once

#include <functional>

namespace korvex::os {

// Takes an exclusive flock on `fd`; while another process holds it, calls `stillWaiting` about every
// 100 ms. Returns false when `stillWaiting` gives up; throws std::system_error for any other failure.
bool waitForExclusiveLock(int fd, const std::function<bool()>& stillWaiting);

} // namespace korvex::os
