#pragma once

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <filesystem>
#include <string>

namespace korvex::localstore {

// A failed call into the David server, as the transfer's error trap reports it.
inline core::Error storeError(std::string detail) {
    return core::Error(core::errors::ServerError, std::move(detail));
}

// A folder that holds no archive database: opening never makes one, that is the archive tool's job.
core::Error notAnArchive(const std::filesystem::path& folder);

} // namespace korvex::localstore
