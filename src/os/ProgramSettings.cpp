/*
 * Finds, reads and writes the one-line KORVEX.INI file that holds the program's language. Settings
 * holds the user's folder, from XDG_CONFIG_HOME or HOME, and the system folders, from
 * XDG_CONFIG_DIRS plus the program's own folder. file() picks the first existing KORVEX.INI in
 * that order, language() reads and parses it, and setLanguage writes only the user's copy,
 * atomically. The text is Windows-1252 on disk and UTF-8 in memory.
 */
#include "os/ProgramSettings.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/Windows1252.h"
#include "os/AtomicFile.h"
#include "os/ReadFile.h"

#include <algorithm>
#include <cstdlib>

namespace korvex::os {

namespace fs = std::filesystem;

fs::path runningProgramFolder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // A failed link read gives an empty path, which systemSettingsFolders then skips.
    return ec ? fs::path() : program.parent_path();
}

std::optional<fs::path> configFolder(const EnvironmentLookup& environment) {
    const auto base = xdgBaseFolder(environment, "XDG_CONFIG_HOME", ".config");
    return base ? std::optional<fs::path>(*base / "korvex") : std::nullopt;
}

std::string languageFromSettingsText(std::string_view fileBytes) {
    // Only spaces are trimmed, not CR or LF.
    const std::size_t first = fileBytes.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = fileBytes.find_last_not_of(' ');
    const std::string_view trimmed = fileBytes.substr(first, last - first + 1);
    // Single-byte text: characters are bytes until decoded.
    if (trimmed.size() < 10) {
        return {};
    }
    // Offset 9 skips the nine bytes of the key, and at most 7 bytes are taken. For example,
    // "LANGUAGE=ENGLISH\r\n" gives "ENGLISH", and "LANGUAGE=AB" gives "AB".
    return encoding::cp1252ToUtf8(trimmed.substr(9, 7));
}

std::string settingsFileText(std::string_view language) {
    return encoding::utf8ToCp1252("LANGUAGE=" + std::string(language)) + "\r\n";
}

std::vector<fs::path> systemSettingsFolders(const EnvironmentLookup& environment, const fs::path& programFolder) {
    std::vector<fs::path> folders;
    const auto dirs = environment("XDG_CONFIG_DIRS");
    // An empty variable counts as unset, by the XDG rules.
    const std::string list = dirs && !dirs->empty() ? *dirs : std::string("/etc/xdg");
    std::size_t start = 0;
    // Each pass takes the text up to the next colon, or to the end of the list. For example,
    // "/etc/xdg::conf:/opt" gives /etc/xdg/korvex and /opt/korvex. A trailing colon yields an
    // empty entry, which is skipped.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const fs::path folder = list.substr(start, end - start);
        // Relative entries are invalid by the XDG rules.
        if (folder.is_absolute()) {
            folders.push_back(folder / "korvex");
        }
        // After the last entry, end equals the size of the list, so start passes it and the loop
        // ends.
        start = end + 1;
    }
    if (!programFolder.empty()) {
        folders.push_back(programFolder);
    }
    return folders;
}

Settings::Settings(std::optional<fs::path> userFolder, std::vector<fs::path> systemFolders)
    : m_userFolder(std::move(userFolder)), m_systemFolders(std::move(systemFolders)) {}

Settings Settings::forProgram(const fs::path& programFolder) {
    return Settings(configFolder(processEnvironment), systemSettingsFolders(processEnvironment, programFolder));
}

std::optional<fs::path> Settings::file() const {
    std::error_code ec;
    if (m_userFolder) {
        fs::path own = *m_userFolder / kSettingsFileName;
        // An error from exists counts as no file, and the search goes on.
        if (fs::exists(own, ec)) {
            return own;
        }
    }
    for (const fs::path& folder : m_systemFolders) {
        fs::path shared = folder / kSettingsFileName;
        if (fs::exists(shared, ec)) {
            return shared;
        }
    }
    return std::nullopt;
}

std::string Settings::language() const {
    const auto path = file();
    if (!path) {
        return std::string(kDefaultLanguage);
    }
    // Read errors and oversized files are thrown from readWholeFile, not turned into the default.
    return languageFromSettingsText(readWholeFile(*path, kSettingsFileSizeLimit));
}

fs::path Settings::setLanguage(std::string_view language) const {
    if (!m_userFolder) {
        throw core::Error(core::errors::FileAccess,
                          "there is no configuration folder to keep the language in: HOME is not set");
    }
    std::error_code ec;
    // create_directories succeeds when the folder exists already.
    fs::create_directories(*m_userFolder, ec);
    if (ec) {
        throw core::Error(core::errors::FileAccess, "cannot create " + m_userFolder->string() + ": " + ec.message());
    }
    // This gives 0644: readable by all, writable by the owner.
    constexpr auto mode =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    fs::path own = *m_userFolder / kSettingsFileName;
    // A symbolic link at the user's file is followed, so its target is replaced.
    writeFileAtomically(own, settingsFileText(language), mode);
    return own;
}

} // namespace korvex::os
