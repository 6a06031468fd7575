#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvex::sqlite {
class Connection;
} // namespace korvex::sqlite

namespace korvex::localstore {

// The database file that holds an archive's items, inside the archive's folder.
constexpr std::string_view kArchiveFileName = "items.db";
// "KRVX": marks the file as an archive of this store, so a foreign SQLite file is never taken for one.
constexpr std::int32_t kArchiveApplicationId = 0x4B525658;
constexpr int kArchiveFormatVersion = 2;
// The first format has neither the RecordKey nor the Revision column: it is read as it is and upgraded
// before it is written.
constexpr int kFirstArchiveFormatVersion = 1;
constexpr int kArchivePageSize = 16384;

enum class OpenMode {
    ReadWrite,
    // Nothing is created or written, and every read sees the archive as it stood at the first read
    // until the archive is closed, whatever other programs commit meanwhile.
    ReadOnly,
};

// Creates an empty archive file at `file`, atomically: it is built under a temporary name and linked
// into place, so a crash never leaves a half-made archive and an archive made meanwhile by another
// process is kept. Returns false when the file already existed.
bool createArchiveFile(const std::filesystem::path& file);

class ReadOnlyArchiveFile;

// Checks that `file` is an archive of this store that can be written, or read through `reading` when
// given, without writing to it: throws core::Error naming `archiveName` and saying what is wrong (not a
// database, truncated, a foreign schema, a newer format, read-only, or what the system said). Waits up
// to `busyTimeout` for a writer that holds the file. Returns the file's format version.
int validateArchiveFile(const std::filesystem::path& file, const std::string& archiveName,
                        std::chrono::milliseconds busyTimeout, const ReadOnlyArchiveFile* reading = nullptr);

// Brings a validated archive of the first format to the current one, in one transaction; an
// archive another program upgraded meanwhile is left as it is. Throws sqlite::Failure.
void upgradeArchiveFile(sqlite::Connection& db);

} // namespace korvex::localstore
