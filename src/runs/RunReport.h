#pragma once

#include "archive/Server.h"
#include "definition/Definition.h"
#include "transfer/PredictedChanges.h"
#include "transfer/TransferObserver.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvex::core {
class Error;
}

namespace korvex::runs {

// The version of the report's format; a monitoring script checks it before it reads on.
inline constexpr const char* kReportFormat = "korvex-run-report/1";

// What became of one record that reached the archive, or of one item deleted before the first record.
struct RecordLine {
    std::string displayName;
    std::string action;                         // "create", "update", "delete" or "skip"
    std::vector<transfer::FieldChange> changes; // a dry run's prediction; empty for a real run
    std::string reason;                         // a skip's: "emptyKey" or "duplicateKey"
    std::string key;                            // a skip's key value

    bool operator==(const RecordLine&) const = default;
};

// One run, real or dry, as the report tells it.
struct RunReport {
    enum class End { Complete, Stopped, Failed };

    std::string definitionPath;
    std::string dataSource; // the DSN; never the password
    std::string user;
    std::string archive;
    int transferMode = 2;
    bool dryRun = false;
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;

    std::int64_t sourceRecords = 0;
    std::int64_t created = 0;
    std::int64_t updated = 0;
    std::int64_t skippedWithoutDisplayName = 0;
    std::int64_t skippedEmptyKey = 0;     // the key column held no value
    std::int64_t skippedDuplicateKey = 0; // an earlier record had the same key
    std::int64_t deleted = 0;
    // A dry run's updates that would change no value: the item already holds what the run would write.
    std::int64_t unchanged = 0;

    End end = End::Complete;
    std::string stoppedBy; // "SIGTERM" and the like, or "cancel"
    std::int32_t errorNumber = 0;
    std::string errorText;
    std::string errorDetail;

    // What the run said the user should know that did not stop it, in the order said.
    std::vector<std::string> warnings;

    bool details = false;            // record lines are kept
    bool allDetails = false;         // the summary lists the updates that change nothing, too
    std::vector<RecordLine> records; // with details only
};

// The definition's part of the report: data source, user, archive, TransferMode.
void describeDefinition(RunReport& report, const definition::Definition& definition, const archive::Server& server);
// A run that failed with `error`, its text in `language`.
void recordFailure(RunReport& report, const core::Error& error, const std::string& language);
// A run stopped between records by `by` ("SIGTERM" and the like, or "cancel").
void recordStop(RunReport& report, std::string by);

// Passes a run's observer calls on and counts what became of the records into `report`: the items
// saved and deleted count once the run's commit point has made them durable, so that after a failed
// write the report says what the archive holds. A dry run's predicted changes are taken from
// `predicted` as each item is reported saved.
class ReportingObserver : public transfer::TransferObserver {
public:
    ReportingObserver(transfer::TransferObserver& inner, RunReport& report,
                      transfer::PredictedChanges* predicted = nullptr)
        : m_inner(inner), m_report(report), m_predicted(predicted) {}

    void progressRange(std::int64_t maximum) override;
    void progressValue(std::int64_t value) override { m_inner.progressValue(value); }
    void status(const std::string& text, transfer::StatusColour colour) override { m_inner.status(text, colour); }
    void transferred(std::int64_t count) override { m_inner.transferred(count); }
    void recordSkipped() override;
    void recordKeyRejected(const std::string& displayName, const std::string& key,
                           transfer::KeyProblem problem) override;
    void itemSaved(const std::string& displayName, bool created) override;
    void itemDeleted(const std::string& displayName) override;
    MassRemoval massRemoval(std::int64_t removals, std::int64_t ownItems) override {
        return m_inner.massRemoval(removals, ownItems);
    }
    void waitingForArchive(const std::string& archive) override { m_inner.waitingForArchive(archive); }
    void warning(const std::string& text) override {
        m_report.warnings.push_back(text);
        m_inner.warning(text);
    }
    void finished(const std::string& endMessage) override { m_inner.finished(endMessage); }
    void committed() override;
    void ended() override { m_inner.ended(); }
    bool yield() override { return m_inner.yield(); }

private:
    transfer::TransferObserver& m_inner;
    RunReport& m_report;
    transfer::PredictedChanges* m_predicted;
    bool m_counted = false;
    // Saved or deleted since the run's last commit point: the report counts them once they are durable.
    std::int64_t m_created = 0;
    std::int64_t m_updated = 0;
    std::int64_t m_deleted = 0;
    std::int64_t m_unchanged = 0;
    std::vector<RecordLine> m_records;
};

// The report as one JSON document (the format the README documents).
std::string reportJson(const RunReport& report);

// Writes the report atomically; throws core::Error when it cannot.
void writeReport(const std::filesystem::path& path, const RunReport& report);

// A dry run's summary for a terminal: the counts, and with details one line per record.
std::string dryRunSummary(const RunReport& report);

} // namespace korvex::runs
