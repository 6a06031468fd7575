/*
 * Fills a RunReport during a run and turns it into the JSON report and a dry run's text summary.
 * ReportingObserver sits between the transfer and the caller's observer and counts saves, deletes
 * and skips. Saves and deletes wait in pending counters and record lines until committed() adds
 * them to the report; skips and warnings go in at once. describeDefinition, recordFailure and
 * recordStop fill the remaining fields. reportJson serialises the finished report, writeReport
 * checks the path again and writes it atomically, and dryRunSummary renders the same counts as
 * text.
 */
#include "runs/RunReport.h"

#include "runs/ReportPath.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/IsoDate.h"
#include "core/ReportError.h"
#include "os/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <sstream>
#include <utility>

namespace korvex::runs {

namespace {

using Json = nlohmann::ordered_json;

// UTC text with milliseconds, used for both started and ended.
std::string isoTime(std::chrono::system_clock::time_point time) {
    return core::utcText(time, core::SecondFraction::Milliseconds);
}

// The return after the switch covers a value outside the enumerators, which then reads as failed.
const char* endName(RunReport::End end) {
    switch (end) {
    case RunReport::End::Complete:
        return "complete";
    case RunReport::End::Stopped:
        return "stopped";
    case RunReport::End::Failed:
        return "failed";
    }
    return "failed";
}

// reason and key appear only for a skip, and changes only when a dry run predicted some, so a real
// run's record holds just the name and the action.
Json recordJson(const RecordLine& line) {
    Json record = {{"displayName", line.displayName}, {"action", line.action}};
    if (!line.reason.empty()) {
        record["reason"] = line.reason;
        record["key"] = line.key;
    }
    if (!line.changes.empty()) {
        Json changes = Json::array();
        for (const transfer::FieldChange& change : line.changes) {
            changes.push_back({{"field", change.field}, {"old", change.before}, {"new", change.after}});
        }
        record["changes"] = std::move(changes);
    }
    return record;
}

// One record, one line: a tab or line break inside a value is shown as its escape.
std::string visible(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        // The backslash is doubled, so a literal backslash followed by t in the data stays
        // distinct from an escaped tab.
        case '\\':
            shown += "\\\\";
            break;
        case '\t':
            shown += "\\t";
            break;
        case '\r':
            shown += "\\r";
            break;
        case '\n':
            shown += "\\n";
            break;
        default:
            shown += c;
        }
    }
    return shown;
}

} // namespace

// A definition without a TransferMode is reported with UpdateKeep's number; the archive is shown
// as the server displays it.
void describeDefinition(RunReport& report, const definition::Definition& definition, const archive::Server& server) {
    report.dataSource = definition.dsn;
    report.user = definition.user;
    report.archive = server.shownAddress(definition.archive);
    report.transferMode = static_cast<int>(definition.transferMode.value_or(definition::TransferMode::UpdateKeep));
}

void recordFailure(RunReport& report, const core::Error& error, const std::string& language) {
    report.end = RunReport::End::Failed;
    report.errorNumber = error.number();
    // errorText is looked up from the error number in the chosen language, while errorDetail keeps
    // the error's own detail.
    report.errorText = core::ReportError(error.number(), language).text;
    report.errorDetail = error.detail();
}

void recordStop(RunReport& report, std::string by) {
    report.end = RunReport::End::Stopped;
    report.stoppedBy = std::move(by);
}

void ReportingObserver::progressRange(std::int64_t maximum) {
    // The first range is the number of source records; TransferMode 1 sets another while it deletes.
    if (!m_counted) {
        m_report.sourceRecords = maximum;
        m_counted = true;
    }
    m_inner.progressRange(maximum);
}

void ReportingObserver::recordSkipped() {
    ++m_report.skippedWithoutDisplayName;
    m_inner.recordSkipped();
}

void ReportingObserver::recordKeyRejected(const std::string& displayName, const std::string& key,
                                          transfer::KeyProblem problem) {
    const bool empty = problem == transfer::KeyProblem::Empty;
    // Picks the counter by problem; any problem other than Empty counts as a duplicate key.
    ++(empty ? m_report.skippedEmptyKey : m_report.skippedDuplicateKey);
    // Skips go into the report at once, unlike saves and deletes, which wait for the commit point.
    if (m_report.details) {
        m_records.push_back({displayName, "skip", {}, empty ? "emptyKey" : "duplicateKey", key});
    }
    m_inner.recordKeyRejected(displayName, key, problem);
}

void ReportingObserver::itemSaved(const std::string& displayName, bool created) {
    ++(created ? m_created : m_updated);
    // Taken on every save, whether or not record lines are kept. In a real run m_predicted is null
    // and changes stays empty.
    std::vector<transfer::FieldChange> changes =
        m_predicted != nullptr ? m_predicted->take() : std::vector<transfer::FieldChange>{};
    // Only dry-run updates with no predicted change count as unchanged; in a real run the count
    // stays 0.
    if (!created && m_predicted != nullptr && changes.empty()) {
        ++m_unchanged;
    }
    if (m_report.details) {
        m_records.push_back({displayName, created ? "create" : "update", std::move(changes), {}, {}});
    }
    m_inner.itemSaved(displayName, created);
}

void ReportingObserver::itemDeleted(const std::string& displayName) {
    ++m_deleted;
    if (m_report.details) {
        m_records.push_back({displayName, "delete", {}, {}, {}});
    }
    m_inner.itemDeleted(displayName);
}

void ReportingObserver::committed() {
    // Pending counts move into the report and reset to 0, so each item is counted once however
    // many commit points the run has.
    m_report.created += std::exchange(m_created, 0);
    m_report.updated += std::exchange(m_updated, 0);
    m_report.deleted += std::exchange(m_deleted, 0);
    m_report.unchanged += std::exchange(m_unchanged, 0);
    // Record lines follow the same rule: lines saved after the last commit point never reach the
    // report.
    m_report.records.insert(m_report.records.end(), std::make_move_iterator(m_records.begin()),
                            std::make_move_iterator(m_records.end()));
    m_records.clear();
    m_inner.committed();
}

std::string reportJson(const RunReport& report) {
    // Only a stopped run carries "by", and only a failed one carries the error block.
    Json end = {{"state", endName(report.end)}};
    if (report.end == RunReport::End::Stopped) {
        end["by"] = report.stoppedBy;
    } else if (report.end == RunReport::End::Failed) {
        end["error"] = {{"number", report.errorNumber}, {"text", report.errorText}, {"detail", report.errorDetail}};
    }
    // ordered_json keeps the keys in the order written here. durationSeconds is whole milliseconds
    // divided by 1000, so 83456 ms gives 83.456.
    Json document = {
        {"format", kReportFormat},
        {"definition", report.definitionPath},
        {"dataSource", {{"dsn", report.dataSource}, {"user", report.user}}},
        {"started", isoTime(report.started)},
        {"ended", isoTime(report.ended)},
        {"durationSeconds",
         std::chrono::duration_cast<std::chrono::milliseconds>(report.ended - report.started).count() / 1000.0},
        {"dryRun", report.dryRun},
        {"transferMode", report.transferMode},
        {"archive", report.archive},
        {"counts",
         {{"sourceRecords", report.sourceRecords},
          {"created", report.created},
          {"updated", report.updated},
          {"skipped",
           {{"noDisplayName", report.skippedWithoutDisplayName},
            {"emptyKey", report.skippedEmptyKey},
            {"duplicateKey", report.skippedDuplicateKey}}},
          {"deleted", report.deleted}}},
        {"end", std::move(end)},
    };
    // The warnings key appears only when there are any.
    if (!report.warnings.empty()) {
        document["warnings"] = report.warnings;
    }
    // change is updated minus unchanged: 120 updates of which 110 change nothing give change 10
    // and unchanged 110.
    if (report.dryRun) {
        // What an update would really do: a nightly run that changes ten addresses shows ten here.
        document["prediction"] = {{"change", report.updated - report.unchanged}, {"unchanged", report.unchanged}};
    }
    // records appears only with details; a real run's lines carry no changes.
    if (report.details) {
        Json records = Json::array();
        for (const RecordLine& line : report.records) {
            records.push_back(recordJson(line));
        }
        document["records"] = std::move(records);
    }
    // Text from a source may hold bytes that are not UTF-8: they become U+FFFD rather than break the
    // document.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void writeReport(const std::filesystem::path& path, const RunReport& report) {
    // Checked again, as the path may have changed during the run.
    const ReportTarget target = resolveReportTarget(path);
    if (!target.problem.empty()) {
        // The refusal becomes a FileAccess error with the same text the check before the run would
        // give.
        throw core::Error(core::errors::FileAccess, target.problem);
    }
    // Its record lines hold people's names and addresses: readable by the owner only.
    os::writeFileAtomically(target.path, reportJson(report),
                            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                            os::LinkAtPath::Replace);
}

// would change is updated minus unchanged, the same figure as the JSON prediction.
std::string dryRunSummary(const RunReport& report) {
    std::ostringstream out;
    out << "Dry run: nothing was written to " << report.archive << "\n"
        << "  source records:   " << report.sourceRecords << "\n"
        << "  would create:     " << report.created << "\n"
        << "  would change:     " << report.updated - report.unchanged << "\n"
        << "  unchanged:        " << report.unchanged << " (found, every value already as the run would write it)\n"
        << "  left alone:       " << report.skippedWithoutDisplayName << " (no display name)\n";
    // The key-skip line appears only when one of its counts is nonzero; the display-name line
    // always does.
    if (report.skippedEmptyKey + report.skippedDuplicateKey > 0) {
        out << "  left alone:       " << report.skippedEmptyKey << " (no key), " << report.skippedDuplicateKey
            << " (a key an earlier record had)\n";
    }
    // In TransferMode 1 the count is shown as deletions made first; in other modes removals are
    // listed only when there are some.
    if (report.transferMode == 1) {
        out << "  would delete first: " << report.deleted << "\n";
    } else if (report.deleted > 0) {
        out << "  would remove:     " << report.deleted << " (their key is no longer in the source)\n";
    }
    for (const RecordLine& line : report.records) {
        // Updates with no predicted change are left out unless allDetails is set; creates, deletes
        // and skips always appear.
        if (line.action == "update" && line.changes.empty() && !report.allDetails) {
            continue;
        }
        out << line.action << '\t' << visible(line.displayName);
        if (line.action == "skip") {
            // An empty-key skip reads "no key"; a duplicate quotes the escaped key.
            out << '\t' << (line.reason == "emptyKey" ? "no key" : "key \"" + visible(line.key) + "\" seen before");
        }
        // A new item's values are all new; an update names what it would change.
        for (std::size_t i = 0; line.action == "update" && i < line.changes.size(); ++i) {
            const transfer::FieldChange& change = line.changes[i];
            out << (i == 0 ? "\t" : "; ") << change.field << ": \"" << visible(change.before) << "\" -> \""
                << visible(change.after) << '"';
        }
        out << '\n';
    }
    // Warnings come last, in the order the run gave them.
    for (const std::string& warning : report.warnings) {
        out << "note: " << warning << "\n";
    }
    return out.str();
}

} // namespace korvex::runs
