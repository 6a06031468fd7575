#include "david/DavidServer.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

namespace korvex::david {

UndoOutcome Archive::UndoLastRun(const std::string& /*definition*/, bool /*dryRun*/) {
    throw core::Error(core::errors::InvalidProcedureCall, "this archive keeps no journal of runs to undo");
}

} // namespace korvex::david
