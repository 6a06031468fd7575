// Any command line parses; a batch path is the command line less at most the display switch, and
// all of it when it names an existing file.
// NUL bytes in the input separate arguments.
#include "FuzzCheck.h"

#include "definition/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex::definition;
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> arguments = {"korvex"};
    std::size_t start = 0;
    for (std::size_t end; (end = input.find('\0', start)) != std::string::npos; start = end + 1) {
        arguments.push_back(input.substr(start, end - start));
    }
    arguments.push_back(input.substr(start));
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }

    // argv[0] is the program's name, as the system passes it.
    const std::string line = joinArguments(std::span<const char* const>(argv).subspan(1));
    const Startup startup = parseCommandLine(line);
    const StartupState& state = startup.state;
    if (startup.kind == StartupKind::Batch) {
        FUZZ_CHECK(state.batchMode && !state.commandLine.empty());
        FUZZ_CHECK(state.commandLine.starts_with(state.path));
        FUZZ_CHECK(state.display == (state.path.size() < state.commandLine.size()));
        FUZZ_CHECK(!state.display || state.commandLine.back() == 'd');
    } else {
        FUZZ_CHECK(state == StartupState{});
    }

    // With every file existing, a batch command line is always taken whole; the kind never changes.
    const auto everyFileExists = [](const std::string&) { return true; };
    const Startup whole = parseCommandLine(line, everyFileExists);
    FUZZ_CHECK(whole.kind == startup.kind);
    if (whole.kind == StartupKind::Batch) {
        FUZZ_CHECK(whole.state.path == whole.state.commandLine && !whole.state.display);
    } else {
        FUZZ_CHECK(whole.state == StartupState{});
    }
    return 0;
}
