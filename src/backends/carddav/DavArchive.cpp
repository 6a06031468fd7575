/*
 * Adapts a DavCollection to the archive interface. Items are DavItems that share the collection
 * and name a card by index, and new items are accepted only for addresses. Locking, journaling and
 * undo pass through to the collection's lock file and to the CardJournal, keyed by the
 * collection's URL.
 */
#include "backends/carddav/DavArchive.h"

#include "backends/carddav/AddressText.h"
#include "backends/carddav/CollectionLock.h"
#include "backends/carddav/DavItem.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

namespace korvex::carddav {

namespace {

class DavItemCollection : public archive::ItemCollection {
public:
    explicit DavItemCollection(std::shared_ptr<DavCollection> collection) : m_collection(std::move(collection)) {}

    std::int64_t count() const override { return m_collection->count(); }
    std::unique_ptr<archive::Item> item(std::int64_t index) const override {
        // Each call makes a new item sharing the collection; loading has already happened in
        // allItems.
        return std::make_unique<DavItem>(m_collection, index);
    }
    std::unique_ptr<archive::Item> newItem(archive::ItemKind kind) override {
        if (kind != archive::ItemKind::Address) {
            throw core::Error(core::errors::ServerError,
                              "the address book " + m_collection->url() + " holds only addresses");
        }
        return std::make_unique<DavItem>(m_collection, std::nullopt);
    }
    std::vector<std::string> subjects() const override { return m_collection->subjects(); }
    SubjectsAndKeys subjectsAndRecordKeys() const override { return m_collection->subjectsAndRecordKeys(); }

private:
    std::shared_ptr<DavCollection> m_collection;
};

} // namespace

DavArchive::DavArchive(std::shared_ptr<DavCollection> collection, std::shared_ptr<CardJournal> journal,
                       os::EnvironmentLookup environment)
    : m_collection(std::move(collection)), m_journal(std::move(journal)), m_environment(std::move(environment)) {}

std::shared_ptr<archive::ItemCollection> DavArchive::allItems() {
    // load does nothing after its first call, so the server listing is read once per collection.
    m_collection->load();
    return std::make_shared<DavItemCollection>(m_collection);
}

std::unique_ptr<archive::RunLease> DavArchive::lockForRun(const std::function<bool()>& stillWaiting) {
    return std::make_unique<CollectionLock>(collectionLockFile(m_collection->url(), m_environment), m_collection->url(),
                                            stillWaiting);
}

void DavArchive::beginJournal(const std::string& definition, int keep) {
    m_collection->beginJournal(*m_journal, definition, keep);
}

bool DavArchive::hasRunToUndo(const std::string& definition) {
    return m_journal->hasRun(m_collection->url(), definition);
}

// The mask of a card in every category that has a name.
std::int32_t DavArchive::heldCategories() const {
    const categories::CategoryNames& names = m_collection->categoryNames();
    // Passing every catalogue name as a card's categories sets each bit whose name is non-empty:
    // names only at 0 and 2 give mask 5.
    return categoryMask({names.begin(), names.end()}, names);
}

archive::UndoOutcome DavArchive::undoLastRun(const std::string& definition, bool dryRun) {
    // The collection reads and writes the journal itself; this only hands the journal over.
    return m_collection->undo(*m_journal, definition, dryRun);
}

} // namespace korvex::carddav
