/*
 * Turns the text of an archive path into a folder below the David root. componentsBelowRoot first
 * reduces a drive-form, absolute or relative text to a list of components below the root, and
 * refuses texts that climb above it. walk then descends from the root, taking each component as
 * written or, failing that, the single entry that matches it without regard to ASCII case.
 * canonicalInside resolves symbolic links in the folder reached and requires the result to lie
 * strictly below the root. findArchiveFolder requires every component to be found, while
 * archiveFolderToCreate appends the missing components to the part that exists.
 */
#include "backends/local/ArchivePath.h"

#include "encoding/AsciiCase.h"

#include "backends/local/StoreError.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace korvex::localstore {

namespace fs = std::filesystem;

namespace {

using Components = std::vector<std::string>;

// Only an ASCII letter followed by a colon counts, as in "D:/ARCHIVE" after backslashes are
// replaced; "1:" or a one-character text does not.
bool hasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Empty components from doubled, leading or trailing slashes are dropped, so "/a//b/" gives
// {"a","b"}.
Components split(std::string_view path) {
    Components components;
    std::size_t start = 0;
    // The loop runs while start <= size so the last component, which ends at size, is still taken;
    // find returns npos there, and min clamps it to size.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            components.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

// Drops "." and applies "..", refusing to climb above the root.
Components normalize(const Components& components, std::string_view text) {
    // Example: "a/./b/../c" gives {"a","c"}, while "a/../.." throws because the second ".." finds
    // the result empty.
    Components result;
    for (const auto& component : components) {
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            if (result.empty()) {
                throw storeError("the archive path " + std::string(text) + " leaves the David root");
            }
            result.pop_back();
            continue;
        }
        result.push_back(component);
    }
    return result;
}

bool isInside(const fs::path& root, const fs::path& path) {
    // lexically_relative gives "." for the root itself, a first element ".." for a path outside
    // it, and empty when the two cannot be related. With root /r, /r/a passes, while /r and /x
    // fail.
    const fs::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The components below the root that the path text names.
Components componentsBelowRoot(const fs::path& root, std::string_view text) {
    std::string path(text);
    // Backslashes are replaced before anything else, so both the drive test and split see only
    // '/'.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) {
        throw storeError("no archive path given");
    }
    if (hasDrive(path)) {
        Components components = split(std::string_view(path).substr(2));
        // Example: "D:\David\ARCHIVE\a" with a root folder named david gives {"ARCHIVE","a"}.
        if (!components.empty() && encoding::equalsIgnoringAsciiCase(components.front(), root.filename().string())) {
            components.erase(components.begin());
        }
        return normalize(components, text);
    }
    if (path.front() == '/') {
        // Resolving what exists also accepts the root reached through another name (a symbolic link).
        std::error_code error;
        // weakly_canonical resolves symbolic links in the part that exists and folds "." and "..",
        // so an absolute text never reaches normalize.
        const fs::path resolved = fs::weakly_canonical(fs::path(path), error);
        if (error || !isInside(root, resolved)) {
            // The root itself gets its own message, apart from a path outside the root.
            if (!error && resolved == root) {
                throw storeError("the archive path " + std::string(text) + " names the David root itself");
            }
            throw storeError("the archive path " + std::string(text) + " lies outside the David root " + root.string());
        }
        // The resolved path lies strictly below the root, so its relative form holds no "..".
        return split(resolved.lexically_relative(root).generic_string());
    }
    return normalize(split(path), text);
}

// The one entry of `folder` whose name equals `name` without regard to case.
std::optional<std::string> findIgnoringCase(const fs::path& folder, const std::string& name, std::string_view text) {
    std::optional<std::string> found;
    std::error_code error;
    // Returns nullopt when nothing matches; two entries that differ only in case throw rather than
    // one being picked.
    fs::directory_iterator it(folder, error);
    if (error) {
        throw storeError("the archive path " + std::string(text) + ": cannot read the folder " + folder.string() +
                         ": " + error.message());
    }
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (encoding::equalsIgnoringAsciiCase(entry, name)) {
            if (found) {
                throw storeError("the archive path " + std::string(text) + " is ambiguous: " + folder.string() +
                                 " holds both " + *found + " and " + entry);
            }
            found = entry;
        }
    }
    return found;
}

// Walks down from the root as far as the components exist; returns the folder reached and how many
// components it took.
std::pair<fs::path, std::size_t> walk(const fs::path& root, const Components& components, std::string_view text) {
    fs::path current = root;
    std::size_t taken = 0;
    for (const auto& component : components) {
        std::error_code error;
        // fs::exists follows symbolic links. Any error other than a missing entry throws, and a
        // missing entry falls through to the lookup without regard to case inside the folder
        // reached so far.
        if (fs::exists(current / component, error)) {
            current /= component;
        } else if (error && error != std::errc::no_such_file_or_directory) {
            throw storeError("the archive path " + std::string(text) + ": cannot open " +
                             (current / component).string() + ": " + error.message());
        } else if (const auto match = findIgnoringCase(current, component, text)) {
            current /= *match;
        } else {
            // The walk stops at the first component that cannot be found, so later components are
            // never looked up. Example: {"ARCHIVE","user","x"} with ARCHIVE/USER present but no x
            // gives (root/ARCHIVE/USER, 2).
            break;
        }
        ++taken;
    }
    return {current, taken};
}

fs::path canonicalInside(const fs::path& root, const fs::path& path, std::string_view text) {
    std::error_code error;
    // fs::canonical requires the path to exist and resolves every link, so a component that links
    // out of the root is caught here even though walk stayed lexically inside it.
    const fs::path resolved = fs::canonical(path, error);
    if (error) {
        throw storeError("the archive folder " + path.string() + " cannot be opened: " + error.message());
    }
    if (resolved == root) {
        throw storeError("the archive path " + std::string(text) + " names the David root itself");
    }
    if (!isInside(root, resolved)) {
        throw storeError("the archive path " + std::string(text) + " leads outside the David root " + root.string() +
                         " (to " + resolved.string() + ")");
    }
    return resolved;
}

} // namespace

fs::path findArchiveFolder(const fs::path& root, std::string_view path) {
    const Components components = componentsBelowRoot(root, path);
    // An empty list means the text named the root, as "." or "ARCHIVE/.." do.
    if (components.empty()) {
        throw storeError("the archive path " + std::string(path) + " names the David root itself");
    }
    const auto [reached, taken] = walk(root, components, path);
    if (taken < components.size()) {
        throw storeError("the archive " + std::string(path) + " does not exist: there is no folder " +
                         (reached / components[taken]).string() + "; create it with: korvex-archive create " +
                         std::string(path));
    }
    const fs::path folder = canonicalInside(root, reached, path);
    // walk accepts any existing entry, so a last component that names a plain file is refused
    // here.
    if (!fs::is_directory(folder)) {
        throw storeError("the archive path " + std::string(path) + " names " + folder.string() +
                         ", which is not a folder");
    }
    return folder;
}

fs::path archiveFolderToCreate(const fs::path& root, std::string_view path) {
    const Components components = componentsBelowRoot(root, path);
    if (components.empty()) {
        throw storeError("the archive path " + std::string(path) + " names the David root itself");
    }
    const auto [reached, taken] = walk(root, components, path);
    // When taken is 0 nothing below the root exists yet, so the canonical root is used directly;
    // canonicalInside would refuse the root itself. Example: "ARCHIVE/new/a" with only ARCHIVE
    // present gives canonical(root/ARCHIVE)/new/a.
    fs::path folder = taken == 0 ? root : canonicalInside(root, reached, path);
    for (std::size_t i = taken; i < components.size(); ++i) {
        folder /= components[i];
    }
    return folder;
}

} // namespace korvex::localstore
