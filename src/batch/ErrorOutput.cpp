#include "batch/ErrorOutput.h"

#include "core/ReportError.h"
#include "core/Texts.h"

namespace korvex::batch {

// The cause first, in the user's language where Korvex wrote it: the numbered text alone is often the
// old program's "unknown error", and a scheduler's mail shows the first line.
void printError(std::ostream& err, const core::Error& error, const std::string& language) {
    const core::ErrorMessage message = core::ReportError(error.number(), language);
    if (!error.detail().empty()) {
        err << "korvex: " << core::detailText(error.detail(), language) << '\n';
    }
    err << message.caption << ": " << message.text << '\n';
}

} // namespace korvex::batch
