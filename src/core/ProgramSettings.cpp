/*
 * Locates, reads and writes the KORVEX.INI settings file that holds the language. Settings::file
 * prefers the program folder's file to the configuration folder's, language reads it through
 * languageFromSettingsText, and setLanguage writes the bytes of settingsFileText atomically,
 * falling back to the configuration folder.
 */
#include "core/ProgramSettings.h"

#include "core/AtomicFile.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/ReadFile.h"
#include "core/Windows1252.h"

#include <cstdlib>

namespace korvex::core {

namespace fs = std::filesystem;

fs::path runningProgramFolder() {
    std::error_code ec;
    // Any failure, such as a system without /proc, gives an empty path, and then the settings file
    // name alone is looked up relative to the working folder.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program.parent_path();
}

std::optional<fs::path> configFolder(const EnvironmentLookup& environment) {
    const auto base = xdgBaseFolder(environment, "XDG_CONFIG_HOME", ".config");
    return base ? std::optional<fs::path>(*base / "korvex") : std::nullopt;
}

std::string languageFromSettingsText(std::string_view fileBytes) {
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
    // For example "LANGUAGE=DEUTSCH\r\n" yields "DEUTSCH": the trim strips blanks only, and it is
    // the count of seven that leaves the line end out.
    return cp1252ToUtf8(trimmed.substr(9, 7));
}

std::string settingsFileText(std::string_view language) {
    return utf8ToCp1252("LANGUAGE=" + std::string(language)) + "\r\n";
}

Settings::Settings(fs::path programFolder, std::optional<fs::path> configFolder)
    : m_programFolder(std::move(programFolder)), m_configFolder(std::move(configFolder)) {}

Settings Settings::forProgram(const fs::path& programFolder) {
    return Settings(programFolder, configFolder(processEnvironment));
}

std::optional<fs::path> Settings::file() const {
    std::error_code ec;
    fs::path inProgram = m_programFolder / kSettingsFileName;
    // The error code is dropped: a location that cannot be checked counts as absent and the search
    // goes on.
    if (fs::exists(inProgram, ec)) {
        return inProgram;
    }
    if (m_configFolder) {
        fs::path inConfig = *m_configFolder / kSettingsFileName;
        if (fs::exists(inConfig, ec)) {
            return inConfig;
        }
    }
    return std::nullopt;
}

std::string Settings::language() const {
    const auto path = file();
    if (!path) {
        return std::string(kDefaultLanguage);
    }
    return languageFromSettingsText(readWholeFile(*path, kSettingsFileSizeLimit));
}

fs::path Settings::setLanguage(std::string_view language) const {
    const std::string bytes = settingsFileText(language);
    constexpr auto mode =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    fs::path inProgram = m_programFolder / kSettingsFileName;
    try {
        writeFileAtomically(inProgram, bytes, mode);
        return inProgram;
    } catch (const Error&) {
        std::error_code ec;
        // Falls back only when a configuration folder is known and the program folder holds no
        // settings file. Otherwise that file would still be read first and would hide the new one.
        if (!m_configFolder || fs::exists(inProgram, ec)) {
            throw;
        }
    }
    std::error_code ec;
    // create_directories reports no error when the folder already exists.
    fs::create_directories(*m_configFolder, ec);
    if (ec) {
        throw Error(errors::FileAccess, "cannot create " + m_configFolder->string() + ": " + ec.message());
    }
    fs::path inConfig = *m_configFolder / kSettingsFileName;
    writeFileAtomically(inConfig, bytes, mode);
    return inConfig;
}

} // namespace korvex::core
