#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvex::core {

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

// Reads a command line: empty is interactive use; anything else is BatchMode on a definition file,
// with the display switch when the last character is a lower-case "d": that character and the two
// before it are cut off the path. Quotation marks and blanks stay in the path as they are.
Startup parseCommandLine(std::string_view commandLine);

// parseCommandLine over argv[1..argc-1].
Startup parseArguments(int argc, const char* const* argv);

} // namespace korvex::core
