#pragma once

#include "core/TempFolder.h"

#include "backends/local/ArchiveFile.h"
#include "backends/local/DavidRoot.h"
#include "backends/local/LocalServer.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace korvex::localstore::test {

namespace fs = std::filesystem;

using korvex::testing::TempFolder;

// An environment made of a fixed table, so tests never touch the process's own.
inline Environment environmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// A David root with its layout in a temporary folder.
class TestRoot {
public:
    TestRoot() : m_root(createDavidRoot(m_folder.path() / "david")) {}

    const fs::path& root() const { return m_root; }
    const fs::path& scratch() const { return m_folder.path(); }

    StoreOptions options() const {
        StoreOptions options;
        options.root = m_root;
        options.environment = environmentOf({});
        return options;
    }

    std::unique_ptr<LocalArchiveSession> open() const { return open(options()); }
    static std::unique_ptr<LocalArchiveSession> open(const StoreOptions& options) {
        return LocalServer(options).openLocal();
    }

    // An empty archive folder (without its database) under the root.
    fs::path makeFolder(const std::string& relative) const {
        fs::create_directories(m_root / relative);
        return m_root / relative;
    }

    // An empty archive under the root, as `korvex-archive create` makes it.
    fs::path makeArchive(const std::string& relative) const {
        const fs::path folder = makeFolder(relative);
        createArchiveFile(folder / kArchiveFileName);
        return folder;
    }

private:
    TempFolder m_folder;
    fs::path m_root;
};

inline std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace korvex::localstore::test
