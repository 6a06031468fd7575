#pragma once

#include "archive/Backend.h"
#include "archive/Server.h"
#include "os/Environment.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace korvex::destination {

// What every backend may need from where the program runs, and nothing of any one of them.
struct DestinationOptions {
    // A David root named here counts as named explicitly, like KORVEX_DAVID_ROOT: it must exist.
    std::optional<std::filesystem::path> root;
    os::EnvironmentLookup environment = os::processEnvironment;
};

using Backends = std::vector<std::shared_ptr<archive::Backend>>;

// The destinations Korvex ships: CardDAV address books, and the local archive store under the David
// root, which keeps the run log and serves every address no other backend serves.
Backends builtInBackends(const DestinationOptions& options = {});

// The server the program runs against: each archive address goes to the first of `backends` that
// serves it; the run log, the David root and the user come from the first backend that keeps a log.
std::unique_ptr<archive::Server> createServer(Backends backends);
std::unique_ptr<archive::Server> createServer(const DestinationOptions& options = {});

// The David root the program's settings name (or the default), whether it exists or not.
std::filesystem::path davidRootFolder();

} // namespace korvex::destination
