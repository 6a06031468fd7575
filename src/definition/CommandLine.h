#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace korvex::definition {

// Set once at start from the command line, kept for the whole run.
struct StartupState {
    std::string commandLine; // the whole command line, display switch included; empty when interactive
    std::string path;        // the definition file: the command line less the display switch, unchanged
    bool display = false;    // BatchMode shows the window
    bool batchMode = false;  // a command line was given

    bool operator==(const StartupState&) const = default;
};

enum class StartupKind {
    Interactive,
    Batch,
    Help,    // "--help" alone: print the usage and end
    Version, // "--version" alone: print the version and end
};

struct Startup {
    StartupKind kind = StartupKind::Interactive;
    StartupState state;
};

// The program's arguments joined by single blanks, as one command line.
std::string joinArguments(std::span<const char* const> arguments);

// Whether a path names an existing file; os::isExistingFile (os/ReadFile.h) asks the system.
using FileExists = std::function<bool(const std::string& path)>;

// The FileExists that knows no file: the command line alone decides.
inline bool noFileExists(const std::string&) {
    return false;
}

// Reads a command line: empty is interactive use; anything else is BatchMode on a definition file,
// with the display switch when the last character is a lower-case "d": that character and the two
// before it are cut off the path. Quotation marks and blanks stay in the path as they are.
// A command line that as a whole names an existing file (`fileExists`) is that path, without the
// switch: "/p/Kund" runs /p/Kund when it exists, not "/p/K" shown.
Startup parseCommandLine(std::string_view commandLine, const FileExists& fileExists = noFileExists);

} // namespace korvex::definition
