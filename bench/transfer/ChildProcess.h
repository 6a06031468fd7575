#pragma once

#include <string>
#include <vector>

namespace korvex::bench {

// What one program run cost, as the parent sees it from outside: wall clock from start to exit,
// processor time and peak resident size from wait4, so that no two runs' figures mix.
struct ChildCost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    std::string output; // its standard output
};

// Runs `argv` (argv[0] is the program's path) to its end; throws when it cannot start or exits with
// a failure.
ChildCost runChild(const std::vector<std::string>& argv);

} // namespace korvex::bench
