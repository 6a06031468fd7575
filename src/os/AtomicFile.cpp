#include "os/AtomicFile.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "os/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace korvex::os {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const fs::path& path, const std::string& step, int error) {
    throw core::Error(core::errors::FileAccess,
                      "cannot write " + path.string() + ": " + step + ": " + std::strerror(error));
}

// Removes the temporary file unless it has been renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(std::string name) : m_name(std::move(name)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (!m_released) {
            ::unlink(m_name.c_str());
        }
    }
    const std::string& name() const { return m_name; }
    void release() { m_released = true; }

private:
    std::string m_name;
    bool m_released = false;
};

fs::path resolveLinks(const fs::path& path) {
    std::error_code ec;
    fs::path target = path;
    // A bounded walk: a loop of links ends in the rename failing, not in hanging here.
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path, "write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void syncFolder(const fs::path& folder, const fs::path& path) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        fail(path, "open folder", errno);
    }
    // Some file systems cannot flush a folder; the data itself is on disk by then.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
        fail(path, "flush folder", errno);
    }
}

} // namespace

void writeFileAtomically(const fs::path& path, std::string_view bytes, fs::perms mode, LinkAtPath link) {
    const fs::path target = link == LinkAtPath::Follow ? resolveLinks(path) : path;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folder / hidden).string();

    // mkstemp creates the file 0600, so its contents are never readable by others, not even briefly.
    const int raw = ::mkstemp(pattern.data());
    if (raw < 0) {
        fail(path, "create temporary file", errno);
    }
    FileDescriptor file(raw);
    TemporaryName temporary(pattern);

    // A file shared with a group stays shared: the new one takes the old one's group. A group the user
    // is not in cannot be given; the file then has the user's group, as a new file would.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && old.st_gid != ::getegid()) {
        static_cast<void>(::fchown(file.get(), static_cast<uid_t>(-1), old.st_gid));
    }
    if (::fchmod(file.get(), static_cast<mode_t>(mode & fs::perms::mask)) != 0) {
        fail(path, "set permissions", errno);
    }
    writeAll(file.get(), bytes, path);
    if (::fsync(file.get()) != 0) {
        fail(path, "flush", errno);
    }
    if (file.close() != 0) {
        fail(path, "close", errno);
    }
    if (::rename(temporary.name().c_str(), target.c_str()) != 0) {
        fail(path, "replace", errno);
    }
    temporary.release();
    syncFolder(folder, path);
}

} // namespace korvex::os
