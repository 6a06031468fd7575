#include "backends/local/SideFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace korvex::localstore {

mode_t sideFileMode(mode_t databaseMode) {
    mode_t mode = 0;
    if (databaseMode & S_IWUSR) {
        mode |= S_IRUSR | S_IWUSR;
    }
    if (databaseMode & S_IWGRP) {
        mode |= S_IRGRP | S_IWGRP;
    }
    if (databaseMode & S_IWOTH) {
        mode |= S_IROTH | S_IWOTH;
    }
    return mode;
}

void takeOwnerAndMode(int fd, const struct stat& like, mode_t mode) {
    // Only root can give a file away; anyone else makes files that are already the account's own.
    if (::geteuid() == 0 && ::fchown(fd, like.st_uid, like.st_gid) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    // The umask must not take the group's share away when the database grants it.
    if (::fchmod(fd, mode) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
}

namespace {

class ClosingOnFailure {
public:
    explicit ClosingOnFailure(int fd) : m_fd(fd) {}
    ClosingOnFailure(const ClosingOnFailure&) = delete;
    ClosingOnFailure& operator=(const ClosingOnFailure&) = delete;
    ~ClosingOnFailure() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace

int openSideFile(const std::filesystem::path& file, const struct stat& database, mode_t mode) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
        ClosingOnFailure made(fd);
        takeOwnerAndMode(fd, database, mode);
        return made.release();
    }
    if (errno != EEXIST) {
        throw std::system_error(errno, std::generic_category());
    }
    fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    ClosingOnFailure opened(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    if (!S_ISREG(info.st_mode)) {
        throw NotARegularFile();
    }
    // A file left by an older version keeps no more than a new one gets, and root's own leftovers go
    // back to the database's owner.
    const bool ownerDiffers = info.st_uid != database.st_uid || info.st_gid != database.st_gid;
    const bool modeDiffers = (info.st_mode & 07777) != mode;
    if ((::geteuid() == 0 && (ownerDiffers || modeDiffers)) || (info.st_uid == ::geteuid() && modeDiffers)) {
        takeOwnerAndMode(fd, database, mode);
    }
    return opened.release();
}

} // namespace korvex::localstore
