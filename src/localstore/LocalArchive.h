#pragma once

#include "david/DavidServer.h"

#include <memory>

namespace korvex::localstore {

class ArchiveDatabase;

// An archive of the local store. Letting go of it commits the open group of changes.
class LocalArchive : public david::Archive {
public:
    explicit LocalArchive(std::shared_ptr<ArchiveDatabase> database);
    LocalArchive(const LocalArchive&) = delete;
    LocalArchive& operator=(const LocalArchive&) = delete;
    ~LocalArchive() override;

    std::shared_ptr<david::ItemCollection> AllItems() override;
    std::unique_ptr<david::RunLease> LockForRun(const std::function<bool()>& stillWaiting) override;
    void BeginJournal(const std::string& definition, int keep) override;
    david::UndoOutcome UndoLastRun(const std::string& definition, bool dryRun) override;
    bool HasRunToUndo(const std::string& definition) override;

private:
    std::shared_ptr<ArchiveDatabase> m_database;
};

} // namespace korvex::localstore
