#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace korvex::odbctest {

// Makes a file unwritable for this process until it goes: its write rights taken, and for root, whom
// rights do not bind, the immutable attribute set as well. made() says whether that worked (root on a
// file system without attributes, or without the capability, cannot).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::filesystem::path file) : m_file(std::move(file)) {
        namespace fs = std::filesystem;
        m_permissions = fs::status(m_file).permissions();
        fs::permissions(m_file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        if (::geteuid() == 0) {
            m_immutable = setImmutable(true);
        }
        m_made = ::access(m_file.c_str(), W_OK) != 0;
    }
    ~ReadOnlyFile() {
        if (m_immutable) {
            setImmutable(false);
        }
        std::error_code ignored;
        std::filesystem::permissions(m_file, m_permissions, ignored);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool made() const { return m_made; }

private:
    bool setImmutable(bool on) const {
        const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path m_file;
    std::filesystem::perms m_permissions{};
    bool m_immutable = false;
    bool m_made = false;
};

} // namespace korvex::odbctest
