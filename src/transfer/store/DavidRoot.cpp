/*
 * Finds and opens the folder that holds the archive store. locateDavidRoot picks a path by
 * precedence: the configured root, then KORVEX_DAVID_ROOT, then an absolute XDG_DATA_HOME, then
 * the home folder's .local/share. Its `named` flag tells openDavidRoot what to do with it: a
 * location the user did not name is created on demand, while a named one must already have the
 * layout folders. Both paths end in the canonical form of the root.
 */
#include "transfer/store/DavidRoot.h"

#include "transfer/store/StoreError.h"

#include <pwd.h>
#include <unistd.h>

#include <system_error>

namespace korvex::transfer {

namespace fs = std::filesystem;

namespace {

// The folders every root holds: createDavidRoot makes each one and openDavidRoot refuses a named
// root that lacks any of them.
constexpr std::string_view kLayout[] = {kCodeFolder, kArchiveFolder, kTicFolder};

// An empty HOME counts as unset, so the lookup falls back to the effective user's password entry;
// the error is thrown only when both are missing.
fs::path homeFolder(const StoreOptions& options) {
    if (const auto home = options.environment("HOME"); home && !home->empty()) {
        return *home;
    }
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    throw storeError("cannot find the David root: neither KORVEX_DAVID_ROOT nor a home folder is known");
}

} // namespace

DavidRootLocation locateDavidRoot(const StoreOptions& options) {
    if (options.root) {
        return {*options.root, true, "the configured David root"};
    }
    // An empty value counts as unset, as with HOME.
    if (const auto named = options.environment("KORVEX_DAVID_ROOT"); named && !named->empty()) {
        return {fs::path(*named), true, "KORVEX_DAVID_ROOT"};
    }
    // Relative values of XDG_DATA_HOME are to be ignored.
    if (const auto data = options.environment("XDG_DATA_HOME"); data && fs::path(*data).is_absolute()) {
        // For example, XDG_DATA_HOME=/x gives /x/korvex/david, not named; a relative value such as
        // "data" falls through to the home folder.
        return {fs::path(*data) / "korvex" / "david", false, "XDG_DATA_HOME"};
    }
    return {homeFolder(options) / ".local" / "share" / "korvex" / "david", false, "the default location"};
}

fs::path openDavidRoot(const DavidRootLocation& location) {
    // A location the user did not name is created here; a named one is only checked, and each
    // check that fails names its origin and the init command.
    if (!location.named) {
        return createDavidRoot(location.path);
    }
    // The error_code overloads return false on a missing or unreadable path instead of throwing,
    // so both cases reach the messages below.
    std::error_code error;
    if (!fs::is_directory(location.path, error)) {
        throw storeError("the David root " + location.path.string() + " (" + location.origin +
                         ") does not exist; create it with: korvex-archive init " + location.path.string());
    }
    for (const auto folder : kLayout) {
        if (!fs::is_directory(location.path / folder, error)) {
            throw storeError("the David root " + location.path.string() + " (" + location.origin + ") has no folder " +
                             std::string(folder) + "; make it a David root with: korvex-archive init " +
                             location.path.string());
        }
    }
    // canonical resolves symbolic links and dots, and it needs the path to exist, which the checks
    // above established.
    const fs::path root = fs::canonical(location.path, error);
    if (error) {
        throw storeError("cannot open the David root " + location.path.string() + ": " + error.message());
    }
    return root;
}

fs::path createDavidRoot(const fs::path& root) {
    try {
        for (const auto folder : kLayout) {
            // create_directories also makes the root and its parents, and leaves existing folders
            // alone, so this works on an existing root too.
            fs::create_directories(root / folder);
        }
        return fs::canonical(root);
    } catch (const fs::filesystem_error& failure) {
        throw storeError("cannot create the David root " + root.string() + ": " + failure.code().message());
    }
}

} // namespace korvex::transfer
