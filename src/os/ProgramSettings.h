#pragma once

#include "os/Environment.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::os {

inline constexpr std::string_view kSettingsFileName = "KORVEX.INI";
inline constexpr std::string_view kDefaultLanguage = "DEUTSCH";
// The file holds one short line; anything much larger is not a settings file.
inline constexpr std::size_t kSettingsFileSizeLimit = 64 * 1024;

// The user's configuration folder for Korvex: $XDG_CONFIG_HOME/korvex when that is set to an
// absolute path, else ~/.config/korvex; nullopt when no home is known.
std::optional<std::filesystem::path> configFolder(const EnvironmentLookup& environment);

// The folder that holds the running program file (from /proc/self/exe); empty when unknown.
std::filesystem::path runningProgramFolder();

// The language as the settings file holds it: the whole text with leading and trailing blanks
// removed, characters 10 to 16. The key in front is not tested; a short file gives a short value.
std::string languageFromSettingsText(std::string_view fileBytes);

// The file's bytes for `language`: one line "LANGUAGE=" and the value, CRLF, Windows-1252.
std::string settingsFileText(std::string_view language);

// The system-wide folders that may hold a default KORVEX.INI, in the order they are read:
// $XDG_CONFIG_DIRS (each with "korvex" below it; /etc/xdg when unset), then the program's own folder,
// so that a copy run from its build folder finds a file left beside it.
std::vector<std::filesystem::path> systemSettingsFolders(const EnvironmentLookup& environment,
                                                         const std::filesystem::path& programFolder);

// The settings file KORVEX.INI. The user's own file wins; the system-wide ones are only read, so one
// user's choice never becomes everybody's and an installed program needs no write right to its folder.
class Settings {
public:
    explicit Settings(std::optional<std::filesystem::path> userFolder,
                      std::vector<std::filesystem::path> systemFolders = {});

    // The file that is read: the user's when it exists, else the first system-wide one that does.
    std::optional<std::filesystem::path> file() const;

    // The stored language; "DEUTSCH" when there is no file. Never creates the file.
    // Throws core::Error (errors::FileAccess) when a file exists but cannot be read, is not a regular
    // file (a FIFO, a device) or is larger than kSettingsFileSizeLimit.
    std::string language() const;

    // Replaces the user's file atomically (its folder is created when missing). Returns the path
    // written. Throws core::Error when there is no user folder or the file cannot be written.
    std::filesystem::path setLanguage(std::string_view language) const;

    // The settings of the running program: the user's configuration folder, then the system's.
    static Settings forProgram(const std::filesystem::path& programFolder);

private:
    std::optional<std::filesystem::path> m_userFolder;
    std::vector<std::filesystem::path> m_systemFolders;
};

} // namespace korvex::os
