#pragma once

#include "core/Error.h"
#include "source/Diagnostic.h"

#include <vector>

namespace korvex::source {

// A failure reported by the driver manager or a driver: the system's error number chosen by the
// error table, the driver's words as detail, and the diagnostic records for whoever needs the
// SQLSTATE. Catching core::Error is enough everywhere; this only adds the records.
class OdbcError : public core::Error {
public:
    OdbcError(std::int32_t number, std::vector<Diagnostic> diagnostics);

    const std::vector<Diagnostic>& diagnostics() const noexcept { return m_diagnostics; }

private:
    std::vector<Diagnostic> m_diagnostics;
};

} // namespace korvex::source
