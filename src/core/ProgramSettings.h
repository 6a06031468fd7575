#pragma once

#include "core/Environment.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::core {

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

// The settings file KORVEX.INI, looked for in the program's folder first, then in the user's
// configuration folder.
class Settings {
public:
    Settings(std::filesystem::path programFolder, std::optional<std::filesystem::path> configFolder);

    // The file that is read: the first of the two that exists; nullopt when none does.
    std::optional<std::filesystem::path> file() const;

    // The stored language; "DEUTSCH" when there is no file. Never creates the file.
    // Throws core::Error (errors::FileAccess) when a file exists but cannot be read, is not a regular
    // file (a FIFO, a device) or is larger than kSettingsFileSizeLimit.
    std::string language() const;

    // Replaces the file atomically, in the program's folder when it can be written there, else in
    // the configuration folder (created when missing). Returns the path written. Throws core::Error
    // when neither works, or when the program's folder holds a settings file that cannot be
    // replaced: writing elsewhere would be hidden by it and the change silently lost.
    std::filesystem::path setLanguage(std::string_view language) const;

    // The settings of the running program: its own folder, then the user's configuration folder.
    static Settings forProgram(const std::filesystem::path& programFolder);

private:
    std::filesystem::path m_programFolder;
    std::optional<std::filesystem::path> m_configFolder;
};

} // namespace korvex::core
