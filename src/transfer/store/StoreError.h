#pragma once

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <string>

namespace korvex::transfer {

// A failed call into the David server, as the transfer's error trap reports it.
inline core::Error storeError(std::string detail) {
    return core::Error(core::errors::ServerError, std::move(detail));
}

} // namespace korvex::transfer
