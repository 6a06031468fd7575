#include "batch/ErrorOutput.h"

#include "core/ReportError.h"

namespace korvex::batch {

void printError(std::ostream& err, const core::Error& error, const std::string& language) {
    const core::ErrorMessage message = core::ReportError(error.number(), language);
    err << message.caption << ": " << message.text << '\n';
    if (!error.detail().empty()) {
        err << error.detail() << '\n';
    }
}

} // namespace korvex::batch
