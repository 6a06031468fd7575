#include "backends/local/ArchiveFile.h"

#include "backends/local/ReadOnlyArchiveFile.h"
#include "backends/local/SideFile.h"
#include "backends/local/StoreError.h"
#include "core/AddressField.h"
#include "os/FileDescriptor.h"
#include "sqlite/Connection.h"
#include "sqlite/Failure.h"
#include "sqlite/Statement.h"
#include "sqlite/Transaction.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

namespace korvex::localstore {

namespace fs = std::filesystem;

namespace {

std::string createTableSql() {
    // Property columns have no declared type, so every value keeps the type it was written with. The
    // ranges of kind, PreferredType and Category are checked when an item is set up and when it is
    // read back, not by constraints that every insert would pay for.
    std::string sql = "CREATE TABLE items (\n"
                      "    id INTEGER PRIMARY KEY,\n"
                      "    kind INTEGER NOT NULL,\n"
                      "    kinds INTEGER NOT NULL DEFAULT 0,\n"
                      "    Subject TEXT,\n"
                      "    DisplayName TEXT,\n";
    for (const auto name : core::kAddressPropertyNames) {
        sql += "    ";
        sql += name;
        sql += ",\n";
    }
    sql += "    PreferredType INTEGER,\n"
           "    Category INTEGER,\n"
           "    PlainText TEXT,\n"
           "    RecordKey TEXT,\n"
           "    Revision INTEGER NOT NULL DEFAULT 0\n"
           ")";
    return sql;
}

// The highest item id ever handed out, so that ids are never used twice; kept up to date once per
// group commit rather than at every insert as AUTOINCREMENT would.
constexpr const char* kStateTableSql = "CREATE TABLE archive_state (name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                                       "INSERT INTO archive_state VALUES ('next_id', 1);";

std::vector<std::string> expectedColumns(std::int64_t version) {
    std::vector<std::string> columns = {"id", "kind", "kinds", "Subject", "DisplayName"};
    for (const auto name : core::kAddressPropertyNames) {
        columns.emplace_back(name);
    }
    columns.insert(columns.end(), {"PreferredType", "Category", "PlainText"});
    if (version >= 2) {
        columns.insert(columns.end(), {"RecordKey", "Revision"});
    }
    return columns;
}

// Removes a half-built archive file and whatever SQLite left beside it.
class TemporaryArchive {
public:
    explicit TemporaryArchive(fs::path file) : m_file(std::move(file)) {}
    TemporaryArchive(const TemporaryArchive&) = delete;
    TemporaryArchive& operator=(const TemporaryArchive&) = delete;
    ~TemporaryArchive() {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            std::error_code ignored;
            fs::remove(m_file.string() + suffix, ignored);
        }
    }
    const fs::path& path() const { return m_file; }

private:
    fs::path m_file;
};

std::string temporaryName(const fs::path& file) {
    std::random_device device;
    return file.string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(device());
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// The fixed 100-byte header every SQLite database starts with.
struct FileHeader {
    bool isDatabase = false;
    std::uint32_t pageSize = 0;
    std::uint32_t pageCount = 0; // 0 when the header's count is not valid
};

FileHeader readHeader(const fs::path& file, const std::string& archiveName) {
    std::array<unsigned char, 100> bytes{};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw storeError("archive " + archiveName + ": cannot read " + file.string() + ": " + std::strerror(errno));
    }
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    const int readError = errno;
    ::close(fd);
    if (got < 0) {
        throw storeError("archive " + archiveName + ": cannot read " + file.string() + ": " + std::strerror(readError));
    }
    FileHeader header;
    if (got != static_cast<ssize_t>(bytes.size()) || std::memcmp(bytes.data(), "SQLite format 3", 16) != 0) {
        return header;
    }
    header.isDatabase = true;
    const std::uint32_t size = (std::uint32_t{bytes[16]} << 8) | bytes[17];
    header.pageSize = size == 1 ? 65536 : size;
    // The page count is valid only when the file was last changed by a writer that maintains it.
    if (bigEndian32(&bytes[24]) == bigEndian32(&bytes[92])) {
        header.pageCount = bigEndian32(&bytes[28]);
    }
    return header;
}

bool hasPendingLog(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file.string() + "-wal", error);
    return !error && size > 0;
}

void checkFileShape(const fs::path& file, const std::string& archiveName) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        throw storeError("archive " + archiveName + ": cannot read " + file.string() + ": " + std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        throw storeError("archive " + archiveName + ": " + file.string() +
                         " is a symbolic link; an archive file must lie in its archive folder");
    }
    if (!S_ISREG(info.st_mode)) {
        throw storeError("archive " + archiveName + ": " + file.string() + " is not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size == 0) {
        throw storeError("archive " + archiveName + ": " + file.string() + " is empty, not an archive database");
    }
    const FileHeader header = readHeader(file, archiveName);
    if (!header.isDatabase) {
        throw storeError("archive " + archiveName + ": " + file.string() + " is not an archive database");
    }
    // With changes still in the write-ahead log the file itself may lag behind; SQLite checks that case.
    if (hasPendingLog(file)) {
        return;
    }
    if (header.pageSize < 512 || size % header.pageSize != 0 ||
        (header.pageCount != 0 && size < std::uint64_t{header.pageCount} * header.pageSize)) {
        throw storeError("archive " + archiveName + ": " + file.string() +
                         " is truncated (the file is shorter than the database it holds)");
    }
}

void checkWritable(const fs::path& file, const std::string& archiveName) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    // No write bit at all marks the file read-only even for a user whom permissions do not stop.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0) {
        throw storeError("archive " + archiveName + ": " + file.string() + " is read-only");
    }
    if (::access(file.parent_path().c_str(), W_OK) != 0) {
        throw storeError("archive " + archiveName + ": the archive folder is read-only");
    }
}

std::int64_t pragmaNumber(sqlite::Connection& db, const char* sql) {
    sqlite::Statement statement(db.handle(), sql);
    return statement.step() ? statement.columnInt64(0) : 0;
}

std::string failureText(const sqlite::Failure& failure) {
    switch (failure.primaryCode()) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return " is not a valid archive database (" + std::string(failure.what()) + ")";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return " is in use by another program and stayed locked (" + std::string(failure.what()) + ")";
    case SQLITE_FULL:
        return ": the disk is full (" + std::string(failure.what()) + ")";
    case SQLITE_READONLY:
        // Even a reader needs the index files beside the database, so a folder it may not write stops it.
        return " cannot be opened: its folder is read-only for this account and the archive's index files are "
               "missing (" +
               std::string(failure.what()) + ")";
    default:
        // The system's own words (permission denied, read-only file system, I/O error) say it best.
        return " cannot be read: " + std::string(failure.what());
    }
}

int checkSchema(const fs::path& file, const std::string& archiveName, std::chrono::milliseconds busyTimeout,
                const ReadOnlyArchiveFile* reading) {
    const std::string prefix = "archive " + archiveName + ": " + file.string();
    try {
        const auto connection =
            reading ? reading->open()
                    : std::make_unique<sqlite::Connection>(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        sqlite::Connection& db = *connection;
        // Opening a WAL database briefly needs its index, which a writer may hold: wait like every writer.
        sqlite3_busy_timeout(db.handle(), static_cast<int>(busyTimeout.count()));
        const std::int64_t applicationId = pragmaNumber(db, "PRAGMA application_id");
        if (applicationId != kArchiveApplicationId) {
            throw storeError(prefix + " is a database of another program, not an archive");
        }
        const std::int64_t version = pragmaNumber(db, "PRAGMA user_version");
        if (version != kArchiveFormatVersion && version != kFirstArchiveFormatVersion) {
            throw storeError(prefix + " has format version " + std::to_string(version) + "; this program reads " +
                             std::to_string(kArchiveFormatVersion));
        }
        std::vector<std::string> columns;
        sqlite::Statement tableInfo(db.handle(), "PRAGMA table_info(items)");
        while (tableInfo.step()) {
            columns.emplace_back(tableInfo.columnText(1));
        }
        if (columns != expectedColumns(version) ||
            pragmaNumber(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'archive_state'") !=
                1) {
            throw storeError(prefix + " does not hold the item table of an archive");
        }
        return static_cast<int>(version);
    } catch (const sqlite::Failure& failure) {
        throw storeError(prefix + failureText(failure));
    }
}

// A database that root makes in a folder of another account belongs to that account, with the folder's
// read and write permissions: else every later run of the folder's own account would be refused.
void takeFolderOwner(const fs::path& file) {
    if (::geteuid() != 0) {
        return;
    }
    struct stat folder {};
    if (::stat(file.parent_path().c_str(), &folder) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    const os::FileDescriptor closing(fd);
    takeOwnerAndMode(fd, folder, folder.st_mode & (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH));
}

bool createNewArchiveFile(const fs::path& file) {
    const TemporaryArchive temporary(temporaryName(file));
    {
        sqlite::Connection db(temporary.path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        // Items of some 500 bytes fill 16 KiB pages with fewer splits: new items are saved about 15%
        // faster than with the default 4 KiB, and reading and updating items cost the same.
        db.exec(("PRAGMA page_size = " + std::to_string(kArchivePageSize)).c_str());
        db.exec("BEGIN");
        db.exec(createTableSql().c_str());
        db.exec(kStateTableSql);
        db.exec(("PRAGMA application_id = " + std::to_string(kArchiveApplicationId)).c_str());
        db.exec(("PRAGMA user_version = " + std::to_string(kArchiveFormatVersion)).c_str());
        db.exec("COMMIT");
        db.exec("PRAGMA journal_mode = WAL");
    }
    takeFolderOwner(temporary.path());
    // link() refuses to replace: an archive another process made meanwhile wins and is kept.
    if (::link(temporary.path().c_str(), file.c_str()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw std::system_error(errno, std::generic_category());
    }
    syncFolder(file.parent_path());
    return true;
}

} // namespace

bool createArchiveFile(const fs::path& file) {
    if (fs::exists(fs::symlink_status(file))) {
        return false;
    }
    try {
        return createNewArchiveFile(file);
    } catch (const sqlite::Failure& failure) {
        throw storeError("cannot create the archive database " + file.string() + ": " + failure.what());
    } catch (const std::system_error& failure) {
        throw storeError("cannot create the archive database " + file.string() + ": " + failure.code().message());
    }
}

int validateArchiveFile(const fs::path& file, const std::string& archiveName, std::chrono::milliseconds busyTimeout,
                        const ReadOnlyArchiveFile* reading) {
    checkFileShape(file, archiveName);
    if (!reading) {
        checkWritable(file, archiveName);
    }
    return checkSchema(file, archiveName, busyTimeout, reading);
}

void upgradeArchiveFile(sqlite::Connection& db) {
    sqlite::Transaction upgrade(db);
    // Another program may have upgraded it since it was validated.
    if (pragmaNumber(db, "PRAGMA user_version") == kFirstArchiveFormatVersion) {
        db.exec("ALTER TABLE items ADD COLUMN RecordKey TEXT");
        db.exec("ALTER TABLE items ADD COLUMN Revision INTEGER NOT NULL DEFAULT 0");
        db.exec(("PRAGMA user_version = " + std::to_string(kArchiveFormatVersion)).c_str());
    }
    upgrade.commit();
}

} // namespace korvex::localstore
