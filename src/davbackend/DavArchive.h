#pragma once

#include "core/Environment.h"
#include "davbackend/DavCollection.h"
#include "david/DavidServer.h"

#include <memory>

namespace korvex::davbackend {

// An address book as an archive of the David interface.
class DavArchive : public david::Archive {
public:
    DavArchive(std::shared_ptr<DavCollection> collection, std::shared_ptr<CardJournal> journal,
               core::EnvironmentLookup environment);

    std::shared_ptr<david::ItemCollection> AllItems() override;
    std::unique_ptr<david::RunLease> LockForRun(const std::function<bool()>& stillWaiting) override;
    void BeginJournal(const std::string& definition, int keep) override;
    david::UndoOutcome UndoLastRun(const std::string& definition, bool dryRun) override;
    bool HasRunToUndo(const std::string& definition) override;
    std::int32_t heldCategories() const override;

private:
    std::shared_ptr<DavCollection> m_collection;
    std::shared_ptr<CardJournal> m_journal;
    core::EnvironmentLookup m_environment;
};

} // namespace korvex::davbackend
