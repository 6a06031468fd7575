#pragma once

#include <string>
#include <vector>

namespace korvex::bench {

// The programs the benchmark measures, each in a process of its own:
//
//   --korvex DEFINITION ROOT   Korvex's BatchMode run of the definition file, with the David root ROOT
//                              for its log; credentials from $NETRC
//   --floor BOOK FOLDER        the bare libcurl writer: every file of FOLDER PUT into the address book
//                              BOOK as a card of the same name; prints the cards created
//
// Returns the exit status.
int runChildCommand(const std::vector<std::string>& arguments);

} // namespace korvex::bench
