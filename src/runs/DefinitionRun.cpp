/*
 * Runs one definition's transfer from preparation to end and turns whatever happens into a
 * RunOutcome instead of an exception. Observer calls from the transfer pass through StopWatch,
 * which polls the stop signal and counts progress. They then go to ReportingObserver, which fills
 * the report, and finally reach the caller's observer. For a dry run, the transfer writes through
 * a server from transfer::writingNothing that collects predicted changes for the reporting
 * observer. After the transfer returns or throws, StopWatch's signal, cancel flag and counts
 * decide the exit status and how the report ends.
 */
#include "runs/DefinitionRun.h"

#include "core/ErrorNumbers.h"
#include "transfer/DryRunServer.h"
#include "transfer/ForwardingObserver.h"

#include <chrono>
#include <csignal>

namespace korvex::runs {

namespace {

// Passes everything on; counts what was saved and deleted, and stops at a signal.
class StopWatch : public transfer::ForwardingObserver {
public:
    StopWatch(transfer::TransferObserver& inner, const RunOptions& options)
        : ForwardingObserver(inner), m_options(options) {}

    // Keeps the last count passed on; runDefinition copies it into transferredBeforeStop.
    void transferred(std::int64_t count) override {
        m_transferred = count;
        ForwardingObserver::transferred(count);
    }
    void itemDeleted(const std::string& displayName) override {
        ++m_deleted;
        ForwardingObserver::itemDeleted(displayName);
    }
    // The stop signal is asked first, and a nonzero value ends the run without asking the inner
    // observers. In that case m_cancelled stays false, so runDefinition can tell a signal from a
    // user's cancel. Only when no signal is set does the inner yield decide, and its false is kept
    // as m_cancelled.
    bool yield() override {
        if (m_options.stopSignal) {
            m_signal = m_options.stopSignal();
            if (m_signal != 0) {
                return false;
            }
        }
        m_cancelled = !ForwardingObserver::yield();
        return !m_cancelled;
    }

    std::int64_t transferredCount() const { return m_transferred; }
    std::int64_t deletedCount() const { return m_deleted; }
    int stopSignal() const { return m_signal; }
    bool cancelled() const { return m_cancelled; }

private:
    // Held by reference, so the options must outlive the watcher; runDefinition's parameter does.
    const RunOptions& m_options;
    std::int64_t m_transferred = 0;
    std::int64_t m_deleted = 0;
    // The value the stop signal function returned on the last yield; 0 means none.
    int m_signal = 0;
    bool m_cancelled = false;
};

} // namespace

// Names the three signals RunOptions lists; any other becomes, for example, "signal 10".
std::string signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

RunOutcome runDefinition(archive::Server& server, source::Connection& connection, const RunOptions& options,
                         const Preparation& prepare, transfer::TransferObserver& observer) {
    RunOutcome outcome;
    RunReport& report = outcome.report;
    report.definitionPath = options.definitionPath;
    report.dryRun = options.dryRun;
    report.details = options.details;
    report.allDetails = options.allDetails;
    // Set before preparation, so the reported duration includes connecting.
    report.started = std::chrono::system_clock::now();
    transfer::PredictedChanges predicted;
    // Owns the non-writing server for the whole run. It is null for a real run, and then the given
    // server is used below.
    const std::unique_ptr<archive::Server> nothingWritten =
        options.dryRun ? transfer::writingNothing(server, &predicted) : nullptr;
    // The predicted changes are handed in only for a dry run, so a real run's record lines carry
    // no changes.
    ReportingObserver reporting(observer, report, options.dryRun ? &predicted : nullptr);
    StopWatch watch(reporting, options);

    try {
        // A core::Error from preparation, such as a failed connection, lands in the catch below
        // like a transfer error. The options set next override whatever preparation put in the
        // request.
        transfer::TransferRequest request = prepare(connection, report);
        request.language = options.language;
        request.definitionFilePath = options.definitionPath;
        request.allowMassDelete = options.allowMassDelete;
        request.dryRun = options.dryRun;
        // A stop that came while connecting ends the run before it writes anything.
        if (!watch.yield()) {
            // Interrupted lets the branches below treat this as a stop rather than a failure.
            throw core::Error(core::errors::Interrupted, "the transfer was stopped before it began");
        }
        transfer::TransferRun run;
        outcome.transferred =
            run.run(connection, nothingWritten ? *nothingWritten : server, request, watch).transferred;
    } catch (const core::Error& error) {
        outcome.failure = error;
    } catch (const std::exception& unexpected) {
        // Any other exception becomes an InternalError with its message, so nothing escapes
        // runDefinition.
        outcome.failure = core::Error(core::errors::InternalError, unexpected.what());
    }
    // Read after the try, so a stop is seen whether the transfer returned or threw.
    outcome.stopSignal = watch.stopSignal();
    outcome.cancelled = watch.cancelled();
    outcome.transferredBeforeStop = watch.transferredCount();
    outcome.deletedBeforeStop = watch.deletedCount();
    // A signal stop is not a failure: the failure is cleared and its detail becomes stopReason.
    // The exit status follows the shell convention: where SIGTERM is 15, the status is 143.
    if (outcome.failure && outcome.failure->number() == core::errors::Interrupted && outcome.stopSignal != 0) {
        recordStop(report, signalName(outcome.stopSignal));
        outcome.stopReason = outcome.failure->detail();
        outcome.failure.reset();
        outcome.exitStatus = 128 + outcome.stopSignal;
    } else if (outcome.failure && outcome.failure->number() == core::errors::Interrupted && outcome.cancelled) {
        // Asked for, not a fault: the report says who stopped it; the caller still hears of it.
        recordStop(report, "cancel");
        outcome.exitStatus = 1;
    } else if (outcome.failure) {
        // Any other error, including an Interrupted with neither a signal nor a cancel, is
        // recorded with its text in the run's language.
        recordFailure(report, *outcome.failure, options.language);
        outcome.exitStatus = 1;
    }
    // ended reaches the caller's observer through both wrappers once the report's end state is
    // set; report.ended is stamped last, so the duration covers the whole run.
    watch.ended();
    report.ended = std::chrono::system_clock::now();
    return outcome;
}

} // namespace korvex::runs
