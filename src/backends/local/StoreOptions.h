#pragma once

#include "os/Environment.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvex::localstore {

using Environment = os::EnvironmentLookup;

// How the local archive store finds its root and how it commits. The defaults are what the program
// uses; tests and tools inject a root or an environment instead of changing the process's.
struct StoreOptions {
    // A root named here counts as named explicitly, like KORVEX_DAVID_ROOT: it must already exist.
    std::optional<std::filesystem::path> root;
    Environment environment = os::processEnvironment;

    // How long a writer waits for another process that holds the archive before giving up.
    std::chrono::milliseconds busyTimeout{5000};
    // A group of changes is committed at the caller's commit point, when it holds this many changes,
    // and always at logoff; reads outside a group share a transaction for as many reads.
    std::size_t groupChanges = 1000;
    // Committed pages are copied from the log into the archive file in the background once the log
    // holds `logCopyPages`; a writer whose log holds `logWaitPages` waits for a copy to end, which
    // keeps the log (pages of 16 KiB) bounded.
    int logCopyPages = 128;
    int logWaitPages = 2048;

    // Called after each group commit, with the archive's folder.
    std::function<void(const std::filesystem::path& folder)> afterCommit;
};

} // namespace korvex::localstore
