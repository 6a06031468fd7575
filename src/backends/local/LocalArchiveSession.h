#pragma once

#include "archive/Session.h"
#include "backends/local/ArchiveFile.h"
#include "backends/local/StoreOptions.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace korvex::localstore {

class ArchiveDatabase;

// A session of the local archive store. Archives opened twice share one connection. close(), or letting
// go of the session, commits every archive; afterwards calls on its archives, collections and items fail.
// openArchive and logArchive open archives in `access`: a session for reading only opens them
// read-only and never makes the TIC's log archive.
class LocalArchiveSession : public archive::Session {
public:
    LocalArchiveSession(std::filesystem::path root, std::string user, StoreOptions options,
                        OpenMode access = OpenMode::ReadWrite);
    LocalArchiveSession(const LocalArchiveSession&) = delete;
    LocalArchiveSession& operator=(const LocalArchiveSession&) = delete;
    ~LocalArchiveSession() override;

    std::unique_ptr<archive::Archive> openArchive(const std::string& path) override;
    std::unique_ptr<archive::Archive> logArchive() override { return openTic(m_access); }
    std::string davidRoot() const override;
    std::string user() const override;
    void commit() override;
    void close() override;

    // For tools that only look: a read-only archive opens, and nothing is created or written.
    std::unique_ptr<archive::Archive> openArchive(std::string_view path, OpenMode mode);
    std::unique_ptr<archive::Archive> openTic(OpenMode mode);
    // The archive's database itself, for tools that show what is stored (unset values included).
    std::shared_ptr<ArchiveDatabase> database(std::string_view path, OpenMode mode);
    std::shared_ptr<ArchiveDatabase> ticDatabase(OpenMode mode);
    const std::filesystem::path& root() const noexcept { return m_root; }

private:
    void checkLoggedOn() const;
    void refuseServerFolder(const std::filesystem::path& folder, std::string_view path) const;
    // Before a failing call reports its error.
    void commitAll() noexcept;
    std::shared_ptr<ArchiveDatabase> open(const std::filesystem::path& folder, OpenMode mode);

    std::filesystem::path m_root;
    std::string m_user;
    StoreOptions m_options;
    OpenMode m_access;
    std::map<std::pair<std::string, OpenMode>, std::shared_ptr<ArchiveDatabase>> m_databases;
    bool m_loggedOff = false;
};

} // namespace korvex::localstore
