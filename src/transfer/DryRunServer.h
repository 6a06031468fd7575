#pragma once

#include "archive/Server.h"
#include "transfer/PredictedChanges.h"

#include <memory>

namespace korvex::transfer {

// A server that reads from `server` and writes nothing: a run through it does everything a
// real run does (the same composition, matching and categories), but saves, deletions and the log
// only change what this object remembers, and no archive is locked against other runs. It reads
// through one session that reads a snapshot (Access::ReadSnapshot) for its whole life, so every session of the run sees
// each archive as it stood at the run's first read, and no file is created or changed. The items'
// values as they would be saved are kept, so that a later record that matches an item created or
// changed earlier sees it as the real run would. Each saved address item's changes go to `changes`,
// when given (working them out costs time a run without details need not spend).
std::unique_ptr<archive::Server> writingNothing(archive::Server& server, PredictedChanges* changes);

} // namespace korvex::transfer
