#pragma once

#include "archive/ItemCollection.h"
#include "archive/RunLease.h"
#include "archive/UndoOutcome.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvex::archive {

// One archive: a folder of the local store, an address book on a server.
class Archive {
public:
    virtual ~Archive() = default;

    virtual std::shared_ptr<ItemCollection> allItems() = 0;

    // Two transfers into one archive would each match against their own subjects and write the same
    // new items twice, so a transfer holds the archive from before it reads the subjects to its end,
    // against every process and every spelling of the archive's address. While another run holds it,
    // `stillWaiting` is called about every 100 ms; returning false gives up (errors::Interrupted).
    virtual std::unique_ptr<RunLease> lockForRun(const std::function<bool()>& stillWaiting) = 0;

    // From the next change on, what every save and removal through this archive changes is kept as one
    // run of `definition`, with the change itself, so that the run can be undone; only the newest
    // `keep` runs are kept. An archive that keeps no journal ignores it.
    virtual void beginJournal(const std::string& /*definition*/, int /*keep*/) {}
    // Puts every item the last run of `definition` changed back as it was before that run, except the
    // items changed since, which are named and left alone; the run counts as undone then. With
    // `dryRun`, only says what it would do. Throws core::Error when there is no such run.
    virtual UndoOutcome undoLastRun(const std::string& definition, bool dryRun);
    // Whether undoLastRun has a run of `definition` to undo; asked to offer the undo only where it can
    // act, so it reads as little as it can.
    virtual bool hasRunToUndo(const std::string& /*definition*/) { return false; }
    // The categories an item of this archive can hold, one bit each as in a category mask. A
    // destination that keeps categories by name holds only those the category catalogue names.
    virtual std::int32_t heldCategories() const { return -1; }
};

} // namespace korvex::archive
