#pragma once

#include "archive/Archive.h"

#include <memory>

namespace korvex::localstore {

class ArchiveDatabase;

// An archive of the local store. Letting go of it commits the open group of changes.
class LocalArchive : public archive::Archive {
public:
    explicit LocalArchive(std::shared_ptr<ArchiveDatabase> database);
    LocalArchive(const LocalArchive&) = delete;
    LocalArchive& operator=(const LocalArchive&) = delete;
    ~LocalArchive() override;

    std::shared_ptr<archive::ItemCollection> allItems() override;
    std::unique_ptr<archive::RunLease> lockForRun(const std::function<bool()>& stillWaiting) override;
    void beginJournal(const std::string& definition, int keep) override;
    archive::UndoOutcome undoLastRun(const std::string& definition, bool dryRun) override;
    bool hasRunToUndo(const std::string& definition) override;

private:
    std::shared_ptr<ArchiveDatabase> m_database;
};

} // namespace korvex::localstore
