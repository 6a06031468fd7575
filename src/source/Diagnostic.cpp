/*
 * Joins diagnostic records into one line of text for an error's detail.
 */
#include "source/Diagnostic.h"

namespace korvex::source {

// An empty list gives an empty string.
std::string describe(const std::vector<Diagnostic>& diagnostics) {
    std::string text;
    for (const Diagnostic& d : diagnostics) {
        if (!text.empty()) {
            text += "; ";
        }
        text += d.message;
        text += " (SQLSTATE " + d.sqlState + ", native " + std::to_string(d.nativeCode) + ")";
    }
    return text;
}

} // namespace korvex::source
