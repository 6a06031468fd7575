/*
 * Keeps one ArchiveDatabase per folder and open mode, opened on first use and shared by every
 * archive opened on it. Each opening path first resolves the folder. On any failure it commits
 * every open database before the error leaves. After close, every public call fails in
 * checkLoggedOn.
 */
#include "backends/local/LocalArchiveSession.h"

#include "backends/local/ArchiveDatabase.h"
#include "backends/local/ArchivePath.h"
#include "backends/local/DavidRoot.h"
#include "backends/local/LocalArchive.h"
#include "backends/local/StoreError.h"

#include <optional>

namespace korvex::localstore {

namespace fs = std::filesystem;

LocalArchiveSession::LocalArchiveSession(fs::path root, std::string user, StoreOptions options, OpenMode access)
    : m_root(std::move(root)), m_user(std::move(user)), m_options(std::move(options)), m_access(access) {}

LocalArchiveSession::~LocalArchiveSession() {
    // Closing quietly keeps a failure in the database, which reports it to whoever still holds it.
    for (auto& [key, database] : m_databases) {
        database->closeQuietly();
    }
}

void LocalArchiveSession::checkLoggedOn() const {
    if (m_loggedOff) {
        throw storeError("the session with the David server at " + m_root.string() + " has logged off");
    }
}

std::unique_ptr<archive::Archive> LocalArchiveSession::openArchive(const std::string& path) {
    checkLoggedOn();
    fs::path folder;
    try {
        folder = findArchiveFolder(m_root, path);
        refuseServerFolder(folder, path);
    } catch (...) {
        commitAll();
        throw;
    }
    return std::make_unique<LocalArchive>(open(folder, m_access));
}

// The run log and the server's own files are no place for address items.
void LocalArchiveSession::refuseServerFolder(const fs::path& folder, std::string_view path) const {
    // lexically_relative compares paths without touching the disk. For example, root/TIC/x gives
    // "x" and root/TIC itself gives ".", and both are refused; root/ARCHIVE/a gives "../ARCHIVE/a"
    // and passes.
    for (const auto special : {kTicFolder, kCodeFolder}) {
        const fs::path reserved = m_root / special;
        const fs::path relative = folder.lexically_relative(reserved);
        if (!relative.empty() && *relative.begin() != "..") {
            throw storeError("the archive path " + std::string(path) + " names " + folder.string() +
                             ", a folder of the " +
                             (special == kTicFolder ? "TIC (the run log)" : "server's own files") +
                             ", not an address archive; create a new archive with: korvex-archive create ARCHIVE/...");
        }
    }
}

std::unique_ptr<archive::Archive> LocalArchiveSession::openArchive(std::string_view path, OpenMode mode) {
    return std::make_unique<LocalArchive>(database(path, mode));
}

std::unique_ptr<archive::Archive> LocalArchiveSession::openTic(OpenMode mode) {
    return std::make_unique<LocalArchive>(ticDatabase(mode));
}

std::shared_ptr<ArchiveDatabase> LocalArchiveSession::database(std::string_view path, OpenMode mode) {
    checkLoggedOn();
    fs::path folder;
    try {
        folder = findArchiveFolder(m_root, path);
    } catch (...) {
        commitAll();
        throw;
    }
    return open(folder, mode);
}

std::shared_ptr<ArchiveDatabase> LocalArchiveSession::ticDatabase(OpenMode mode) {
    checkLoggedOn();
    const fs::path folder = m_root / kTicFolder;
    // Checked first, so a root without a TIC folder fails here rather than while a file is being
    // made in it.
    if (!fs::is_directory(folder)) {
        commitAll();
        throw storeError("the David root " + m_root.string() + " has no TIC folder");
    }
    // The log archive belongs to the server and is made with its first log item.
    if (mode == OpenMode::ReadWrite) {
        // Only a read-write open makes the log archive file; a read-only open leaves the folder
        // untouched.
        try {
            createArchiveFile(folder / kArchiveFileName);
        } catch (...) {
            commitAll();
            throw;
        }
    }
    return open(folder, mode);
}

void LocalArchiveSession::commitAll() noexcept {
    for (auto& [key, database] : m_databases) {
        database->commitQuietly();
    }
}

std::shared_ptr<ArchiveDatabase> LocalArchiveSession::open(const fs::path& folder, OpenMode mode) {
    // The key includes the mode, so one folder opened both read-only and read-write gets two
    // databases.
    auto& database = m_databases[{folder.string(), mode}];
    if (!database) {
        try {
            database = std::make_shared<ArchiveDatabase>(folder, mode, m_options);
        } catch (...) {
            // operator[] left an empty pointer in the map. It is removed before commitAll, which
            // calls a method on every entry.
            m_databases.erase({folder.string(), mode});
            commitAll();
            throw;
        }
    }
    return database;
}

std::string LocalArchiveSession::davidRoot() const {
    checkLoggedOn();
    return m_root.string();
}

std::string LocalArchiveSession::user() const {
    checkLoggedOn();
    return m_user;
}

void LocalArchiveSession::commit() {
    checkLoggedOn();
    for (auto& [key, database] : m_databases) {
        database->commit();
    }
}

void LocalArchiveSession::close() {
    checkLoggedOn();
    // Set first, so the session counts as logged off even when a database fails to close.
    m_loggedOff = true;
    std::optional<core::Error> failure;
    // Every database is closed even after a failure; only the first error is rethrown once all
    // have been tried.
    for (auto& [key, database] : m_databases) {
        try {
            database->close();
        } catch (const core::Error& error) {
            if (!failure) {
                failure = error;
            }
        }
    }
    if (failure) {
        throw *failure;
    }
}

} // namespace korvex::localstore
