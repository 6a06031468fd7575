/*
 * Decides where a run report may be written before anything is written. resolveReportTarget
 * follows the path's symbolic links one hop at a time with lstat and accepts only links owned by
 * the effective user. The walk must end at a regular file or at a name that does not exist yet,
 * whose folder must exist and be writable. checkReportPath adds two rules: the target must not be
 * the definition file, compared by device and inode, and must not lie under `davidRoot`. Problems
 * come back as text in ReportTarget.problem, not as exceptions.
 */
#include "runs/ReportPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace korvex::runs {

namespace {

namespace fs = std::filesystem;

// Returns empty on failure and leaves errno as stat or lstat set it, which resolveReportTarget
// reads right after. lstat is used when the link itself must be examined.
std::optional<struct stat> statusOf(const fs::path& path, bool followLinks) {
    struct stat status {};
    const int result = followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (result != 0) {
        return std::nullopt;
    }
    return status;
}

// The message names the path as the user gave it, not the resolved one.
ReportTarget refused(const fs::path& report, const std::string& why) {
    return {report, "the report " + report.string() + " " + why};
}

// Both paths are resolved as far as they exist, so ".." and links do not hide where the path lies.
// Paths are then compared component by component: /a/b/c is inside /a/b, but /a/bc is not. A path
// equal to the folder also counts as inside, and any resolution error counts as outside.
bool isInside(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    const fs::path inner = fs::weakly_canonical(path, error);
    if (error) {
        return false;
    }
    const fs::path outer = fs::weakly_canonical(folder, error);
    // An empty folder would match every path, so it contains none.
    if (error || outer.empty()) {
        return false;
    }
    const auto mismatch = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return mismatch.first == outer.end();
}

} // namespace

ReportTarget resolveReportTarget(const fs::path& report) {
    if (report.empty()) {
        return {report, "--report needs the path of the report file"};
    }
    // Made absolute first, so parent_path below always yields a folder, even for a bare file name.
    fs::path target = fs::absolute(report);
    // A bounded walk: a loop of links is refused, not followed for ever.
    for (int hops = 0;; ++hops) {
        const auto status = statusOf(target, false);
        if (!status) {
            // A missing file is accepted, since the report will create it; any other error, such
            // as a denied permission, refuses.
            if (errno != ENOENT) {
                return refused(report, std::string("cannot be examined: ") + std::strerror(errno));
            }
            break;
        }
        if (!S_ISLNK(status->st_mode)) {
            if (!S_ISREG(status->st_mode)) {
                return refused(report, "is not a regular file; a report replaces only a regular file");
            }
            break;
        }
        // Checked before reading the link, so a link of another account is never followed.
        if (status->st_uid != ::geteuid()) {
            return refused(report, "is a symbolic link of another account; a report does not follow it");
        }
        // Forty hops without reaching a file or a missing name are treated as a loop.
        if (hops >= 40) {
            return refused(report, "is a loop of symbolic links");
        }
        std::error_code error;
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            return refused(report, "cannot be read as a symbolic link: " + error.message());
        }
        // A relative link target is relative to the link's own folder, not to the working
        // directory.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const fs::path folder = target.parent_path();
    const auto folderStatus = statusOf(folder, true);
    if (!folderStatus || !S_ISDIR(folderStatus->st_mode)) {
        return refused(report, "cannot be written: there is no folder " + folder.string());
    }
    // Creating or replacing a file needs write and search permission on its folder; access checks
    // them with the real user id.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return refused(report, "cannot be written: the folder " + folder.string() + " is not writable");
    }
    // An empty problem marks the path usable; the returned path is the resolved target, which may
    // not exist yet.
    return {target, {}};
}

ReportTarget checkReportPath(const fs::path& report, const fs::path& definitionFile, const fs::path& davidRoot) {
    ReportTarget target = resolveReportTarget(report);
    if (!target.problem.empty()) {
        return target;
    }
    // Both paths are followed through links. If either is missing, as with a report not yet
    // created, the files cannot be the same and the check passes.
    const auto written = statusOf(target.path, true);
    const auto definition = statusOf(definitionFile, true);
    if (written && definition && written->st_dev == definition->st_dev && written->st_ino == definition->st_ino) {
        return refused(report, "is the definition file of the run");
    }
    // An empty davidRoot skips this check.
    if (!davidRoot.empty() && isInside(target.path, davidRoot)) {
        return refused(report,
                       "lies in the David root " + davidRoot.string() + ", whose files a report may not replace");
    }
    return target;
}

} // namespace korvex::runs
