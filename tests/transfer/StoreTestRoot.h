/*
 * Test helpers for the local store. TempFolder owns a fresh temporary folder and deletes it with
 * its contents. TestRoot lays out a David root inside one and logs on to it through LocalDavidApi
 * with an empty environment. Two functions read and write whole files as bytes.
 */
#pragma once

#include "transfer/store/ArchiveFile.h"
#include "transfer/store/DavidRoot.h"
#include "transfer/store/LocalDavidApi.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace korvex::transfer::test {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed and
        // afterwards holds the created name.
        std::string pattern = (fs::temp_directory_path() / "korvex-store-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        // canonical resolves any symbolic links in the temporary path before it is stored.
        m_path = fs::canonical(pattern);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        // Owner permissions are added back first, so folders a test made unreadable or read-only
        // can still be removed. Errors are ignored because a throwing destructor would terminate
        // the program.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// An environment made of a fixed table, so tests never touch the process's own.
inline Environment environmentOf(std::map<std::string, std::string> variables) {
    // A name missing from the table reads as unset.
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// A David root with its layout in a temporary folder.
class TestRoot {
public:
    // m_folder is declared before m_root, so it already exists when this initializer asks for its
    // path.
    TestRoot() : m_root(createDavidRoot(m_folder.path() / "david")) {}

    const fs::path& root() const { return m_root; }
    const fs::path& scratch() const { return m_folder.path(); }

    StoreOptions options() const {
        StoreOptions options;
        options.root = m_root;
        // An empty table keeps the process's own variables from steering the store.
        options.environment = environmentOf({});
        return options;
    }

    std::unique_ptr<LocalArchiveSession> logon() const { return logon(options()); }
    static std::unique_ptr<LocalArchiveSession> logon(const StoreOptions& options) {
        return LocalDavidApi(options).logonLocal();
    }

    // An empty archive folder (without its database) under the root.
    fs::path makeFolder(const std::string& relative) const {
        // Creates only the folders; no archive database is put in them.
        fs::create_directories(m_root / relative);
        return m_root / relative;
    }

private:
    TempFolder m_folder;
    fs::path m_root;
};

inline std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file unchanged; a file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace korvex::transfer::test
