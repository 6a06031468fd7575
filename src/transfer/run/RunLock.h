#pragma once

#include <string>

namespace korvex::transfer {

// Keeps two runs into the same archive from overlapping, also across processes (an unattended run
// started again while the last one is still going): each would match against its own Subject index
// and write the same new items twice. The lock is an flock on a file in the user's runtime folder;
// the system releases it when the process ends, however it ends.
class RunLock {
public:
    // Throws core::Error when another run holds the lock for this archive of this David root.
    RunLock(const std::string& davidRoot, const std::string& archive);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace korvex::transfer
