#include "programs/korvex-archive/ArchiveTool.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A file-size limit then fails the write with an error the store reports, instead of killing silently.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return korvex::localstore::runArchiveTool(args, std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "korvex-archive: " << error.what() << '\n';
        return 1;
    }
}
