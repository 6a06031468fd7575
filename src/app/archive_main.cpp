/*
 * Runs the archive tool on the arguments after the program name; its result is the exit status.
 */
#include "transfer/store/ArchiveTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return korvex::transfer::runArchiveTool(args, std::cout, std::cerr);
}
