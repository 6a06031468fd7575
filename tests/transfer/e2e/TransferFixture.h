#pragma once

#include "OdbcFixture.h"

#include "core/TempFolder.h"

#include "backends/local/LocalServer.h"
#include "definition/Definition.h"
#include "source/Connection.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvex::transfer::testing {

// What a test reads back of an item.
struct ItemView {
    std::string subject;
    std::string displayName;
    core::Value city;
    core::Value title;
    core::Value birthday;
    std::optional<std::int32_t> category;
    std::optional<std::int16_t> preferredType;
};

// A temporary David root with one address archive, "ARCHIVE/USER/a", and the local store on it.
class ArchiveFixture {
public:
    ArchiveFixture();
    ArchiveFixture(const ArchiveFixture&) = delete;
    ArchiveFixture& operator=(const ArchiveFixture&) = delete;

    static constexpr const char* kArchive = "ARCHIVE/USER/a";

    localstore::LocalServer& api() { return m_api; }
    const std::filesystem::path& root() const { return m_root; }

    // Saves address items with these display names (and the city "Alt", the title "Dr.").
    void addItems(const std::vector<std::string>& displayNames);
    std::vector<ItemView> items(const std::string& archive = kArchive);
    std::vector<std::string> ticTexts();

private:
    korvex::testing::TempFolder m_folder;
    std::filesystem::path m_root;
    localstore::LocalServer m_api;
};

} // namespace korvex::transfer::testing
