#include "backends/local/ReadOnlyArchiveFile.h"

#include "backends/local/StoreError.h"
#include "sqlite/Connection.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvex::localstore {

namespace fs = std::filesystem;

namespace {

// SQLite's lock bytes on Unix: a connection that wants to copy its log into the file and delete the log
// must lock these exclusively.
constexpr off_t kSqliteSharedFirst = 0x40000000 + 2;
constexpr off_t kSqliteSharedSize = 510;

// Percent-encodes what a URI file name may not hold as it is.
std::string uriPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '/' || c == '.' || c == '-' || c == '_' || c == '~';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Opens the file and locks SQLite's lock bytes shared with an open-file-description lock: closing another
// descriptor of the file in this process (SQLite's own) does not drop it, and it holds against this
// process's connections too.
int openLocked(const fs::path& file, const std::string& name) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        throw storeError("archive " + name + ": cannot read " + file.string() + ": " + std::strerror(errno));
    }
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    shared.l_start = kSqliteSharedFirst;
    shared.l_len = kSqliteSharedSize;
    if (::fcntl(fd, F_OFD_SETLK, &shared) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN || error == EACCES) {
            // Held exclusively only by a connection that is copying its log and deleting it.
            throw storeError("archive " + name + " is being closed by another program; try again");
        }
        throw storeError("archive " + name + ": cannot lock " + file.string() + ": " + std::strerror(error));
    }
    return fd;
}

bool hasLog(const fs::path& file) {
    std::error_code error;
    return fs::exists(fs::symlink_status(file.string() + "-wal", error));
}

} // namespace

ReadOnlyArchiveFile::ReadOnlyArchiveFile(fs::path file, std::string archiveName)
    : m_file(std::move(file)), m_name(std::move(archiveName)), m_asItStands(!hasLog(m_file)),
      m_lock(m_asItStands ? openLocked(m_file, m_name) : -1) {
    // Taken once the lock holds: a writer that closed just before has copied its log in by now.
    if (m_asItStands && ::fstat(m_lock.get(), &m_opened) != 0) {
        throw storeError("archive " + m_name + ": cannot read " + m_file.string() + ": " + std::strerror(errno));
    }
}

ReadOnlyArchiveFile::~ReadOnlyArchiveFile() = default;

std::unique_ptr<sqlite::Connection> ReadOnlyArchiveFile::open() const {
    // With the log, SQLite opens its index read-only where this account may not write it (and then
    // rebuilds it in memory when no writer keeps it). It is not opened read-only where the account may
    // write it: in one process every connection shares the index as the first opened it, and a writer
    // of this process could then not write.
    const std::string uri = "file:" + uriPath(m_file.string()) + (m_asItStands ? "?mode=ro&immutable=1" : "?mode=ro");
    return std::make_unique<sqlite::Connection>(fs::path(uri),
                                                SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

void ReadOnlyArchiveFile::checkUnchanged() const {
    if (!m_asItStands) {
        return; // SQLite's own read transaction keeps the view
    }
    struct stat now {};
    if (::stat(m_file.c_str(), &now) != 0 || !sameState(now, m_opened)) {
        throw storeError("archive " + m_name +
                         " was written by another program while it was read: what was read may mix its old and "
                         "new state; read it again");
    }
}

} // namespace korvex::localstore
