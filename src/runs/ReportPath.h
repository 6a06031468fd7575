#pragma once

#include <filesystem>
#include <string>

namespace korvex::runs {

// Where a run report may go. A report replaces only a regular file or creates a new one; it follows
// a symbolic link only when the link belongs to the account that runs, since a link another account
// planted in a shared folder would otherwise redirect the write to a file of its choice.
struct ReportTarget {
    std::filesystem::path path; // the file to replace or create, links resolved
    std::string problem;        // why the report may not go there; empty when it may
};

ReportTarget resolveReportTarget(const std::filesystem::path& report);

// The same, and never the definition file being run nor a file under the David root, whose archives
// a report would destroy. Asked before the run starts, so that a wrong path writes nothing.
ReportTarget checkReportPath(const std::filesystem::path& report, const std::filesystem::path& definitionFile,
                             const std::filesystem::path& davidRoot);

} // namespace korvex::runs
