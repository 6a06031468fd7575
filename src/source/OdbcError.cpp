/*
 * Builds the detail from the records before moving them into the error.
 */
#include "source/OdbcError.h"

namespace korvex::source {

OdbcError::OdbcError(std::int32_t number, std::vector<Diagnostic> diagnostics)
    : core::Error(number, describe(diagnostics)), m_diagnostics(std::move(diagnostics)) {}

} // namespace korvex::source
