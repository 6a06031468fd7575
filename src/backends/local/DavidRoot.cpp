/*
 * Decides where the David root lies, then opens or creates it. locateDavidRoot takes the first
 * source that gives a location: the configured root, KORVEX_DAVID_ROOT, the XDG data folder, and
 * finally the home folder from the password database. Only the first two are marked as named.
 * openDavidRoot creates a default location silently, but requires a named root to exist with all
 * its layout folders, and returns the canonical path.
 */
#include "backends/local/DavidRoot.h"

#include "backends/local/StoreError.h"

#include <pwd.h>
#include <unistd.h>

#include <system_error>

namespace korvex::localstore {

namespace fs = std::filesystem;

namespace {

// The folders that both openDavidRoot and createDavidRoot handle.
constexpr std::string_view kLayout[] = {kCodeFolder, kArchiveFolder, kTicFolder};

} // namespace

DavidRootLocation locateDavidRoot(const StoreOptions& options) {
    if (options.root) {
        return {*options.root, true, "the configured David root"};
    }
    // An empty variable counts as unset and falls through to the default location.
    if (const auto named = options.environment("KORVEX_DAVID_ROOT"); named && !named->empty()) {
        return {fs::path(*named), true, "KORVEX_DAVID_ROOT"};
    }
    const fs::path belowHome = fs::path(".local") / "share";
    if (const auto data = os::xdgBaseFolder(options.environment, "XDG_DATA_HOME", belowHome)) {
        return {*data / "korvex" / "david", false, "the default location"};
    }
    // A service without HOME still has an account.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) {
        return {fs::path(entry->pw_dir) / belowHome / "korvex" / "david", false, "the default location"};
    }
    throw storeError("cannot find the David root: neither KORVEX_DAVID_ROOT nor a home folder is known");
}

fs::path openDavidRoot(const DavidRootLocation& location) {
    // Only a default location is created silently; a wrong named path is reported with the init
    // command instead of becoming a new, empty root.
    if (!location.named) {
        return createDavidRoot(location.path);
    }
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
    // The root is made canonical, so callers that compare paths against it see symbolic links
    // already resolved.
    const fs::path root = fs::canonical(location.path, error);
    if (error) {
        throw storeError("cannot open the David root " + location.path.string() + ": " + error.message());
    }
    return root;
}

fs::path createDavidRoot(const fs::path& root) {
    try {
        // create_directories also makes missing parents and succeeds for folders that exist, so an
        // existing root passes unchanged.
        for (const auto folder : kLayout) {
            fs::create_directories(root / folder);
        }
        return fs::canonical(root);
    } catch (const fs::filesystem_error& failure) {
        throw storeError("cannot create the David root " + root.string() + ": " + failure.code().message());
    }
}

} // namespace korvex::localstore
