#pragma once

#include "core/Error.h"

#include <ostream>
#include <string>

namespace korvex::batch {

// An error as the command line shows it: the caption and text of its number in `language`, then the
// detail of the driver or the system on a line of its own.
void printError(std::ostream& err, const core::Error& error, const std::string& language);

} // namespace korvex::batch
