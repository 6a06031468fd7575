#pragma once

#include "archive/Server.h"
#include "core/Error.h"
#include "runs/RunOptions.h"
#include "runs/RunReport.h"
#include "source/Connection.h"
#include "transfer/TransferObserver.h"
#include "transfer/TransferRun.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvex::runs {

// How a run ended, with its report.
struct RunOutcome {
    // 0 for a complete run, 1 after an error, 128 + the signal for a run stopped by one (what was
    // saved until then stays saved).
    int exitStatus = 0;
    std::optional<std::int64_t> transferred; // a complete run's count
    std::optional<core::Error> failure;      // also for a cancel (errors::Interrupted)
    int stopSignal = 0;                      // the signal that stopped the run, or 0
    std::string stopReason;                  // the detail of the stop: what it left undone
    bool cancelled = false;                  // the observer's yield ended the run (a user's cancel)
    std::int64_t transferredBeforeStop = 0;
    std::int64_t deletedBeforeStop = 0;
    RunReport report;
};

// Makes a run ready: loads what the run needs, connects `connection`, describes the definition in the
// report, and returns the request (definition, quoting rule, BatchMode). Throws core::Error.
using Preparation = std::function<transfer::TransferRequest(source::Connection& connection, RunReport& report)>;

// One run of a definition into `server`, for the command line and the window alike: prepares it, runs
// the transfer (for a dry run through a server that writes nothing, predicting each change), reports
// every item and the end to `observer` and into the outcome's report, and stops between records when
// options.stopSignal says so. Nothing is thrown: the outcome says how the run ended.
RunOutcome runDefinition(archive::Server& server, source::Connection& connection, const RunOptions& options,
                         const Preparation& prepare, transfer::TransferObserver& observer);

// The name of a stop signal as reports give it: "SIGINT".
std::string signalName(int signal);

} // namespace korvex::runs
