#pragma once

#include "backends/local/StoreOptions.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace korvex::localstore {

// korvex-archive: shows and prepares the local archive store without a window. `args` are the
// arguments after the program's name ("--help" and "--version" alone print and succeed). Returns the
// exit status: 0 on success, 1 when the operation failed, 2 when the command line is wrong; messages
// go to `err`.
int runArchiveTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const StoreOptions& options = {});

} // namespace korvex::localstore
