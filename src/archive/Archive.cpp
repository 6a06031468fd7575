/*
 * Default bodies for base-class methods that need more than a header. The undo and browse defaults
 * refuse with core::Error. The item collection builds its lists by walking item(0) through
 * item(count() - 1).
 */
#include "archive/Archive.h"

#include "archive/ItemCollection.h"
#include "archive/Server.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

namespace korvex::archive {

// Reached only when a derived archive does not override it; both parameters are ignored.
UndoOutcome Archive::undoLastRun(const std::string& /*definition*/, bool /*dryRun*/) {
    throw core::Error(core::errors::InvalidProcedureCall, "this archive keeps no journal of runs to undo");
}

std::vector<std::string> ItemCollection::subjects() const {
    std::vector<std::string> subjects;
    const std::int64_t total = count();
    // count() must not be negative here: the cast to size_t would otherwise turn it into a huge
    // reservation.
    subjects.reserve(static_cast<std::size_t>(total));
    for (std::int64_t i = 0; i < total; ++i) {
        subjects.push_back(item(i)->subject());
    }
    return subjects;
}

ItemCollection::SubjectsAndKeys ItemCollection::subjectsAndRecordKeys() const {
    SubjectsAndKeys both;
    const std::int64_t total = count();
    for (std::int64_t i = 0; i < total; ++i) {
        // Each item is fetched once, so subjects[i] and recordKeys[i] always come from the same
        // item.
        const auto it = item(i);
        both.subjects.push_back(it->subject());
        both.recordKeys.push_back(it->recordKey());
    }
    return both;
}

std::vector<Place> Server::browse(const std::string& /*typed*/) {
    throw core::Error(core::errors::ServerError, "this destination has no server to look for archives on");
}

} // namespace korvex::archive
