/*
 * Declares the archive over one address book. It holds the collection, the journal it shares with
 * that collection, and the environment that places the run lock, all for the archive's lifetime.
 */
#pragma once

#include "archive/Archive.h"
#include "backends/carddav/DavCollection.h"
#include "os/Environment.h"

#include <memory>

namespace korvex::carddav {

// An address book as an archive of the David interface.
class DavArchive : public archive::Archive {
public:
    DavArchive(std::shared_ptr<DavCollection> collection, std::shared_ptr<CardJournal> journal,
               os::EnvironmentLookup environment);

    std::shared_ptr<archive::ItemCollection> allItems() override;
    std::unique_ptr<archive::RunLease> lockForRun(const std::function<bool()>& stillWaiting) override;
    void beginJournal(const std::string& definition, int keep) override;
    archive::UndoOutcome undoLastRun(const std::string& definition, bool dryRun) override;
    bool hasRunToUndo(const std::string& definition) override;
    std::int32_t heldCategories() const override;

private:
    // Shared with the item collections that allItems hands out.
    std::shared_ptr<DavCollection> m_collection;
    std::shared_ptr<CardJournal> m_journal;
    // Used only to place the lock file.
    os::EnvironmentLookup m_environment;
};

} // namespace korvex::carddav
