#include "definition/CommandLine.h"

namespace korvex::definition {

namespace {

// The start of the character that ends at `end` (exclusive): steps back over UTF-8 continuation
// bytes, so "two characters" means two characters, not two bytes.
std::size_t previousCharacter(std::string_view text, std::size_t end) {
    std::size_t pos = end - 1;
    int continuation = 0;
    while (pos > 0 && continuation < 3 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
        --pos;
        ++continuation;
    }
    return pos;
}

} // namespace

std::string joinArguments(std::span<const char* const> arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += arguments[i];
    }
    return line;
}

Startup parseCommandLine(std::string_view commandLine, const FileExists& fileExists) {
    Startup startup;
    if (commandLine.empty()) {
        return startup;
    }
    if (commandLine == "--help") {
        startup.kind = StartupKind::Help;
        return startup;
    }
    if (commandLine == "--version") {
        startup.kind = StartupKind::Version;
        return startup;
    }
    startup.kind = StartupKind::Batch;
    startup.state.commandLine = std::string(commandLine);
    startup.state.batchMode = true;
    startup.state.path = std::string(commandLine);
    // Only a line the switch would cut asks the file system.
    if (commandLine.back() == 'd' && !fileExists(startup.state.path)) {
        std::size_t cut = commandLine.size() - 1;
        int characters = 0;
        while (characters < 2 && cut > 0) {
            cut = previousCharacter(commandLine, cut);
            ++characters;
        }
        if (characters == 2) {
            startup.state.display = true;
            startup.state.path = std::string(commandLine.substr(0, cut));
        }
    }
    return startup;
}

} // namespace korvex::definition
