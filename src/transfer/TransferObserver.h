#pragma once

#include <cstdint>
#include <string>

namespace korvex::transfer {

// Why a record of a definition with a key column was left alone.
enum class KeyProblem {
    Empty,     // the key column holds no value
    Duplicate, // an earlier record of this run had the same key
};

enum class StatusColour {
    Red,   // an item being deleted
    Green, // an item written
};

// How a run shows its progress. The window turns these calls into widgets and event processing; the
// command line into nothing or a line of text.
class TransferObserver {
public:
    virtual ~TransferObserver() = default;

    virtual void progressRange(std::int64_t /*maximum*/) {}
    virtual void progressValue(std::int64_t /*value*/) {}
    virtual void status(const std::string& /*text*/, StatusColour /*colour*/) {}
    virtual void transferred(std::int64_t /*count*/) {}
    // What became of each record: left alone without a display name, or saved as a new or an existing
    // item; and each existing item deleted before the first record (TransferMode 1) or, after the
    // last, because its key left the source.
    virtual void recordSkipped() {}
    virtual void itemSaved(const std::string& /*displayName*/, bool /*created*/) {}
    virtual void itemDeleted(const std::string& /*displayName*/) {}
    // A record left alone because of its key (`key` is empty for KeyProblem::Empty).
    virtual void recordKeyRejected(const std::string& /*displayName*/, const std::string& /*key*/,
                                   KeyProblem /*problem*/) {}
    // The removal would delete more than the definition allows, or every item it wrote: Allow lets it go
    // ahead and Skip completes the run without it (a user who was asked said so); by default it is
    // refused, which fails the run.
    enum class MassRemoval { Refuse, Allow, Skip };
    virtual MassRemoval massRemoval(std::int64_t /*removals*/, std::int64_t /*ownItems*/) {
        return MassRemoval::Refuse;
    }
    // Another transfer has been writing the destination archive for a second: this run waits for it to
    // end (and calls yield() while it waits, so it can be cancelled) before it reads the archive.
    virtual void waitingForArchive(const std::string& /*archive*/) {}
    // Something the user should know that does not stop the run, said once.
    virtual void warning(const std::string& /*text*/) {}
    // The end message of an interactive run, shown before the log is written: the records are in
    // the archive even if writing the log then fails.
    virtual void finished(const std::string& /*endMessage*/) {}
    // Every item saved and deleted so far is durable in the archive: reported at the run's commit
    // points. What was reported after the last one is not in the archive when the run fails.
    virtual void committed() {}
    // The run is over, complete or not: what it drew for itself goes before the caller's last words.
    virtual void ended() {}
    // Called after each record and each deleted item. Returning false cancels the run there; what was
    // saved until then stays saved.
    virtual bool yield() { return true; }
};

} // namespace korvex::transfer
