#include "transfer/TransferRun.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/Texts.h"
#include "core/ValueText.h"
#include "definition/DefinitionFile.h"
#include "encoding/ControlCharacters.h"
#include "source/PrefetchedRecords.h"
#include "source/RecordSet.h"
#include "source/Statement.h"
#include "transfer/CategoryMask.h"
#include "transfer/FieldLinks.h"
#include "transfer/ItemComposer.h"
#include "transfer/RecordKeys.h"
#include "transfer/SubjectIndex.h"
#include "transfer/TextTable.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <optional>

namespace korvex::transfer {

namespace {

class RecordRow : public Row {
public:
    explicit RecordRow(const source::PrefetchedRecords& records) : m_records(records) {}
    const core::Value& value(std::size_t column) const override { return m_records.value(column); }

private:
    const source::PrefetchedRecords& m_records;
};

class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : m_flag(flag) {
        if (m_flag) {
            throw core::Error(core::errors::InvalidProcedureCall, "a transfer is already running");
        }
        m_flag = true;
    }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& m_flag;
};

std::string englishDetail(core::TextKey key, const std::vector<std::string_view>& arguments) {
    return core::formatText(core::text(key, core::kEnglish), arguments);
}

void yieldOrCancel(TransferObserver& observer) {
    if (!observer.yield()) {
        throw core::Error(core::errors::Interrupted, "the transfer was cancelled");
    }
}

// Where the run makes its changes durable: every kChanges changes, whenever the source keeps it
// waiting, at the end and after a failure. The observer hears of each, so that what it counts as done is
// what the archive holds.
class CommitPoints {
public:
    static constexpr std::int64_t kChanges = 1000;

    CommitPoints(archive::Session& session, TransferObserver& observer) : m_session(session), m_observer(observer) {}

    void changed() {
        if (++m_pending >= kChanges) {
            commit();
        }
    }
    void commitIfPending() {
        if (m_pending > 0) {
            commit();
        }
    }
    void commit() {
        m_failed = true;
        m_session.commit();
        m_failed = false;
        m_pending = 0;
        m_observer.committed();
    }
    // Whether the last commit failed; its error says what was lost.
    bool failed() const { return m_failed; }

private:
    archive::Session& m_session;
    TransferObserver& m_observer;
    std::int64_t m_pending = 0;
    bool m_failed = false;
};

// The destination as the loop needs it: held against other runs, its Subjects indexed, and the
// session that read them kept for the writing, so that a server is read once per run. Declared so
// that the lease goes last.
struct ReadyArchive {
    std::unique_ptr<archive::RunLease> lease;
    std::unique_ptr<archive::Session> session;
    std::unique_ptr<archive::Archive> archive;
    SubjectIndex subjects;
    std::optional<RecordKeyIndex> keys; // with a key column only
    std::int64_t ownItems = 0;          // the items of this definition before the run
};

// The key column of a keyed run, and what the run has seen of it.
struct KeyColumn {
    std::size_t column = 0;
    std::string mark;
    // The record keys read so far that no item of the definition had; the items' own keys are marked in
    // the run's RecordKeyIndex instead, which spares a second copy of every key.
    TextTable newKeys;

    // What a record's key found: whether an earlier record of the run had it, and the definition's item
    // with it, if there is one.
    struct Sight {
        bool repeated = false;
        std::optional<std::int64_t> item;
    };
    Sight see(std::string_view recordKey, RecordKeyIndex* keys) {
        if (keys) {
            if (const auto index = keys->find(recordKey)) {
                return {!keys->markSeen(*index), index};
            }
        }
        return {!newKeys.insert(recordKey, 0), std::nullopt};
    }
};

class Run {
public:
    Run(source::Connection& connection, archive::Server& api, const TransferRequest& request,
        TransferObserver& observer)
        : m_connection(connection), m_api(api), m_request(request), m_definition(request.definition),
          m_observer(observer) {}

    TransferResult execute();

private:
    std::optional<ReadyArchive> readyArchive(definition::TransferMode mode, bool waitForOthers);
    std::function<bool()> waitingForArchive();
    std::int64_t transferRecords(source::PrefetchedRecords& records, archive::Archive& archive, SubjectIndex& subjects,
                                 RecordKeyIndex* keys, const ItemComposer& composer, const CategoryMask& categories,
                                 definition::TransferMode mode, CommitPoints& commits);
    std::size_t keyColumnIndex(const source::RecordSet& records) const;
    core::Error afterFailure(CommitPoints& commits, const core::Error& error);
    std::unique_ptr<archive::Item> findItem(archive::ItemCollection& items, const SubjectIndex& subjects,
                                            RecordKeyIndex* keys, const std::string& displayName,
                                            const std::string& recordKey) const;
    void removeMissing(archive::Archive& archive, const ReadyArchive& ready, CommitPoints& commits);
    bool mayRemove(std::size_t removals, std::int64_t ownItems) const;
    void deleteExistingItems(archive::ItemCollection& items, CommitPoints& commits);
    void deleteItem(archive::Item& item, const std::string& deleting, CommitPoints& commits);
    void writeLog(archive::Session& session, std::int64_t count);
    void setPreferredType(archive::Item& item) const;

    source::Connection& m_connection;
    archive::Server& m_api;
    const TransferRequest& m_request;
    const definition::Definition& m_definition;
    TransferObserver& m_observer;
    std::int64_t m_recordCount = 0;
    bool m_storeCallFailed = false; // set while a save or deletion is under way
    std::optional<KeyColumn> m_key;
};

TransferResult Run::execute() {
    encoding::refuseControlCharacters("TAS", m_definition.archive, core::errors::ServerError);
    m_api.checkAddress(m_definition.archive);
    encoding::refuseNul("SQL", m_definition.sql, core::errors::SyntaxError);
    if (m_definition.removeMissing && m_definition.keyColumn.empty()) {
        throw core::Error(core::errors::RemovalNeedsKey, englishDetail(core::TextKey::DetailRemovalWithoutKey, {}));
    }
    const std::string statement = source::effectiveStatement(m_definition.sql, m_definition.table,
                                                             m_request.quoteTableName, m_connection.identifiers());
    const definition::TransferMode mode = m_definition.transferMode.value_or(definition::TransferMode::UpdateKeep);
    // The archive is made ready while the source counts and selects the records, which keeps a
    // database server busy for a while. Nothing of it is reported before the source's own errors, and
    // an archive another run holds is waited for (and said so) only once the source is known good.
    auto opening = std::async(std::launch::async, [this, &statement] { return m_connection.execute(statement); });
    std::optional<ReadyArchive> early;
    std::exception_ptr earlyFailure;
    try {
        early = readyArchive(mode, false);
    } catch (...) {
        earlyFailure = std::current_exception();
    }
    source::RecordSet opened = opening.get();
    const FieldLinks links = buildFieldLinks(m_definition.links);

    m_recordCount = opened.rowCount();
    if (m_recordCount <= 0) {
        throw core::Error(core::errors::InvalidPropertyValue, "the statement selects no records: " + statement);
    }
    m_observer.progressRange(m_recordCount);
    m_observer.transferred(0);

    // A misspelt column is named with what the source has, not blamed on the display name's link.
    const auto resolve = [&opened, this](std::string_view name) {
        if (const auto index = opened.findColumn(name)) {
            return *index;
        }
        std::string columns;
        for (const std::string& column : opened.columnNames()) {
            columns += (columns.empty() ? "" : ", ") + column;
        }
        const std::string source =
            m_definition.sql.empty() ? "the table \"" + m_definition.table + "\"" : "the statement of the definition";
        throw core::Error(core::errors::ColumnNotFound, "the column \"" + std::string(name) +
                                                            "\" is not among the "
                                                            "columns of " +
                                                            source + ": " + columns);
    };
    const ItemComposer composer(links, resolve, mode);
    CategoryMask categories(m_definition.categoryRules, resolve);
    if (!m_definition.keyColumn.empty()) {
        m_key = KeyColumn{keyColumnIndex(opened), definitionMark(m_definition), {}};
    }
    if (earlyFailure) {
        std::rethrow_exception(earlyFailure);
    }
    // From here the source is read ahead on a thread of its own, also while the run waits for the archive.
    source::PrefetchedRecords records(std::move(opened));
    ReadyArchive ready = early ? std::move(*early) : *readyArchive(mode, true);
    SubjectIndex& subjects = ready.subjects;
    if (mode != definition::TransferMode::DeleteExisting) {
        subjects.reserve(subjects.size() + m_recordCount); // no rehash while the records are saved
    }

    archive::Session* session = ready.session.get();
    archive::Archive* archive = ready.archive.get();
    for (const int number : categories.keepOnly(archive->heldCategories())) {
        m_observer.warning("category " + std::to_string(number) + " has no name in the category catalogue; " +
                           m_definition.archive +
                           " keeps categories by their names, so no item gets it (name it in the catalogue)");
    }
    CommitPoints commits(*session, m_observer);
    std::int64_t count = 0;
    try {
        count = transferRecords(records, *archive, subjects, ready.keys ? &*ready.keys : nullptr, composer, categories,
                                mode, commits);
        if (m_definition.removeMissing && mode != definition::TransferMode::DeleteExisting) {
            removeMissing(*archive, ready, commits);
        }
        commits.commit(); // before the end message, so that what it counts is in the archive
    } catch (const core::Error& error) {
        throw afterFailure(commits, error);
    }

    m_observer.status(std::string(), StatusColour::Green);
    TransferResult result;
    result.transferred = count;
    if (!m_request.batchMode) {
        result.endMessage = core::endMessage(count, m_request.language);
        if (!result.endMessage.empty()) {
            m_observer.finished(result.endMessage);
        }
        m_observer.progressValue(0);
    }
    if (m_definition.writeLog) {
        writeLog(*session, count);
    }
    session->close();
    return result;
}

std::int64_t Run::transferRecords(source::PrefetchedRecords& records, archive::Archive& archive, SubjectIndex& subjects,
                                  RecordKeyIndex* keys, const ItemComposer& composer, const CategoryMask& categories,
                                  definition::TransferMode mode, CommitPoints& commits) {
    const RecordRow row(records);
    const std::string written(core::text(
        m_request.dryRun ? core::TextKey::TransferWouldWrite : core::TextKey::TransferWritten, m_request.language));
    bool deletionPending = true;
    std::int64_t count = 0;
    std::string statusText; // one buffer for every record's status line, and one for each key
    std::string key;
    std::string recordKey;
    for (;;) {
        // The source keeps the run waiting: what was saved meanwhile is made durable now.
        if (records.nextWaits()) {
            commits.commitIfPending();
        }
        if (!records.next()) {
            break;
        }
        // Asked before the record's change, not after: a stop never lets one more change through.
        yieldOrCancel(m_observer);
        // A record's key counts as in the source even when the record itself is left alone.
        recordKey.clear();
        KeyColumn::Sight sight;
        if (m_key) {
            key.clear();
            core::appendKeyText(key, row.value(m_key->column));
            if (!key.empty()) {
                assignRecordKey(recordKey, m_key->mark, key);
                sight = m_key->see(recordKey, keys);
            }
        }
        if (!composer.hasDisplayName(row)) {
            m_observer.recordSkipped();
            continue;
        }
        const std::string displayName = composer.composeDisplayName(row);
        if (m_key && (recordKey.empty() || sight.repeated)) {
            m_observer.recordKeyRejected(displayName, key, sight.repeated ? KeyProblem::Duplicate : KeyProblem::Empty);
            continue;
        }
        auto items = archive.allItems();
        std::unique_ptr<archive::Item> item;
        if (mode == definition::TransferMode::DeleteExisting) {
            if (deletionPending) {
                deleteExistingItems(*items, commits);
                deletionPending = false;
            }
        } else {
            item =
                sight.item ? items->keyedItem(*sight.item) : findItem(*items, subjects, keys, displayName, recordKey);
        }
        const bool isNew = !item;
        if (isNew) {
            item = items->newItem(archive::ItemKind::Address);
        }
        item->setDisplayName(displayName);
        // An item found by its key holds it already, unless under a former mark.
        if (m_key && (!sight.item || keys->formerlyMarked(*sight.item))) {
            item->setRecordKey(recordKey);
        }
        composer.writeProperties(row, *item);
        setPreferredType(*item);
        item->setCategory(categories.evaluate(row));
        statusText.assign(displayName).append(written);
        m_observer.status(statusText, StatusColour::Green);
        m_storeCallFailed = true;
        item->save();
        m_storeCallFailed = false;
        m_observer.itemSaved(displayName, isNew);
        commits.changed();
        // A keyed item is never taken over by display name, so only unkeyed runs need to find it.
        if (isNew && mode != definition::TransferMode::DeleteExisting && !m_key) {
            subjects.append(displayName);
        }
        m_observer.progressValue(count);
        ++count;
        m_observer.transferred(count);
    }
    return count;
}

// After a failure, what was saved until then is made durable as far as the archive can. A save or
// deletion that failed has settled its changes itself, and its error says what was lost.
core::Error Run::afterFailure(CommitPoints& commits, const core::Error& error) {
    if (commits.failed()) {
        return error;
    }
    try {
        commits.commit();
        return error;
    } catch (const core::Error& commitFailure) {
        if (m_storeCallFailed) {
            return error;
        }
        return core::Error(error.number(), error.detail() + "; " + commitFailure.detail());
    }
}

std::size_t Run::keyColumnIndex(const source::RecordSet& records) const {
    try {
        return records.columnIndex(m_definition.keyColumn);
    } catch (const core::Error& error) {
        if (error.number() != core::errors::ColumnNotFound) {
            throw;
        }
        throw core::Error(core::errors::ColumnNotFound,
                          englishDetail(core::TextKey::DetailKeyColumnMissing, {m_definition.keyColumn}));
    }
}

// The item with the display name; for a keyed run whose key no item has, only an item without any key
// (one written before the definition had a key column), which takes the key over.
std::unique_ptr<archive::Item> Run::findItem(archive::ItemCollection& items, const SubjectIndex& subjects,
                                             RecordKeyIndex* keys, const std::string& displayName,
                                             const std::string& recordKey) const {
    std::unique_ptr<archive::Item> item;
    const auto found = subjects.find(displayName, [&](std::int64_t index) {
        if (keys && keys->hasKey(index)) {
            return false;
        }
        item = items.item(index);
        if (item->subject() == displayName) {
            return true;
        }
        item.reset(); // the archive changed under us, or another text with the same hash
        return false;
    });
    if (found && keys) {
        keys->add(recordKey, *found);
        keys->markSeen(*found);
    }
    return item;
}

// After a complete read of the source: the items this definition wrote whose key the source no longer
// holds go, unless they are more than the definition allows.
void Run::removeMissing(archive::Archive& archive, const ReadyArchive& ready, CommitPoints& commits) {
    if (!m_key || !ready.keys) {
        return;
    }
    std::vector<std::int64_t> gone;
    for (const std::int64_t index : ready.keys->items()) {
        if (!ready.keys->seen(index)) {
            gone.push_back(index);
        }
    }
    if (gone.empty()) {
        return;
    }
    if (!mayRemove(gone.size(), ready.ownItems)) {
        return;
    }
    std::sort(gone.begin(), gone.end());
    // Every write settled first: a stop asked for while a destination waits for its last writes is seen
    // before the first removal is sent.
    commits.commit();
    const auto items = archive.allItems();
    const std::string deleting(core::text(
        m_request.dryRun ? core::TextKey::TransferWouldDelete : core::TextKey::TransferDeleting, m_request.language));
    std::size_t removed = 0;
    for (const std::int64_t index : gone) {
        if (!m_observer.yield()) {
            throw core::Error(core::errors::Interrupted,
                              "the transfer was cancelled before " + std::to_string(gone.size() - removed) + " of " +
                                  std::to_string(gone.size()) +
                                  " items whose keys left the source were removed; they were not removed");
        }
        deleteItem(*items->item(index), deleting, commits);
        ++removed;
    }
}

// A source that suddenly returns few records (a broken view, a wrong filter) must not empty the archive.
bool Run::mayRemove(std::size_t removals, std::int64_t ownItems) const {
    const auto count = static_cast<std::int64_t>(removals);
    const bool all = count >= ownItems;
    const bool overLimit = all || count * 100 > static_cast<std::int64_t>(m_definition.removalLimitPercent) * ownItems;
    if (!overLimit || m_request.allowMassDelete) {
        return true;
    }
    switch (m_observer.massRemoval(count, ownItems)) {
    case TransferObserver::MassRemoval::Allow:
        return true;
    case TransferObserver::MassRemoval::Skip:
        m_observer.warning(core::formatText(core::text(core::TextKey::MassRemovalSkipped, m_request.language),
                                            {std::to_string(count)}));
        return false;
    case TransferObserver::MassRemoval::Refuse:
        break;
    }
    if (all) {
        throw core::Error(core::errors::RemovalRefused,
                          englishDetail(core::TextKey::DetailRemovalOfAll, {std::to_string(ownItems)}));
    }
    throw core::Error(core::errors::RemovalRefused, englishDetail(core::TextKey::DetailRemovalOverLimit,
                                                                  {std::to_string(count), std::to_string(ownItems),
                                                                   std::to_string(m_definition.removalLimitPercent)}));
}

// Without `waitForOthers`, an archive that another run holds gives nothing at once.
std::optional<ReadyArchive> Run::readyArchive(definition::TransferMode mode, bool waitForOthers) {
    ReadyArchive ready;
    ready.session = m_api.open(archive::Access::Write);
    ready.archive = ready.session->openArchive(m_definition.archive);
    const std::function<bool()> stillWaiting =
        waitForOthers ? waitingForArchive() : std::function<bool()>([] { return false; });
    try {
        ready.lease = ready.archive->lockForRun(stillWaiting);
    } catch (const core::Error& error) {
        if (waitForOthers || error.number() != core::errors::Interrupted) {
            throw;
        }
        ready.archive.reset();
        ready.session->close();
        return std::nullopt;
    }
    ready.archive->beginJournal(definition::journalName(m_request.definitionFilePath), m_definition.journalRuns);
    const auto items = ready.archive->allItems();
    // TransferMode 1 empties the archive and never looks a Subject up: reading them all would only
    // cost time and memory.
    if (mode != definition::TransferMode::DeleteExisting) {
        if (m_definition.keyColumn.empty()) {
            ready.subjects = SubjectIndex::read(*items);
        } else {
            archive::ItemCollection::SubjectsAndKeys both = items->subjectsAndRecordKeys();
            const std::optional<std::string> formerMark = formerDefinitionMark(m_definition);
            ready.keys = RecordKeyIndex::of(both.recordKeys, definitionMark(m_definition), formerMark);
            ready.ownItems = static_cast<std::int64_t>(ready.keys->size());
            // Only an item without a key is ever found by its display name: the others need no place
            // in the index, nor can they hide such an item with the same Subject.
            for (std::size_t i = 0; i < both.subjects.size() && i < both.recordKeys.size(); ++i) {
                if (!both.recordKeys[i].empty()) {
                    both.subjects[i].clear();
                }
            }
            both.recordKeys = {}; // let go of them before the index of Subjects is built
            ready.subjects = SubjectIndex::of(both.subjects);
        }
    }
    // Lets go of what the reading held (a local archive's view), not of the session.
    ready.session->commit();
    return ready;
}

// A wait of a moment is normal between scheduled runs; one that lasts is said once.
std::function<bool()> Run::waitingForArchive() {
    return [this, since = std::optional<std::chrono::steady_clock::time_point>(), told = false]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (!since) {
            since = now;
        }
        if (!told && now - *since >= std::chrono::seconds(1)) {
            m_observer.waitingForArchive(m_definition.archive);
            told = true;
        }
        return m_observer.yield();
    };
}

void Run::deleteExistingItems(archive::ItemCollection& items, CommitPoints& commits) {
    const std::int64_t count = items.count();
    if (count == 0) {
        return;
    }
    m_observer.progressRange(count);
    const std::string deleting(core::text(
        m_request.dryRun ? core::TextKey::TransferWouldDelete : core::TextKey::TransferDeleting, m_request.language));
    for (std::int64_t i = 0; i < count; ++i) {
        yieldOrCancel(m_observer);
        auto item = items.item(i);
        m_observer.progressValue(i);
        deleteItem(*item, deleting, commits);
    }
    m_observer.progressRange(m_recordCount);
}

// `deleting` is the status text's ending.
void Run::deleteItem(archive::Item& item, const std::string& deleting, CommitPoints& commits) {
    const std::string name = item.displayName();
    m_storeCallFailed = true;
    item.remove();
    m_storeCallFailed = false;
    m_observer.itemDeleted(name);
    commits.changed();
    m_observer.status(name + deleting, StatusColour::Red);
}

void Run::setPreferredType(archive::Item& item) const {
    if (const auto code = definition::preferredAddressCode(m_definition.preferredAddress)) {
        item.setPreferredType(static_cast<std::int16_t>(*code));
    }
}

void Run::writeLog(archive::Session& session, std::int64_t count) {
    auto tic = session.logArchive();
    auto log = tic->allItems()->newItem(archive::ItemKind::Log);
    log->setSubject(std::string(core::text(core::TextKey::LogSubject, core::kGerman)));
    std::string text(core::text(core::TextKey::LogDefinitionLine, core::kGerman));
    text += m_request.definitionFilePath;
    text += "\r\n";
    text += std::to_string(count);
    text += core::text(core::TextKey::LogCountLine, core::kGerman);
    text += "\r\n";
    text += core::text(core::TextKey::LogArchiveLine, core::kGerman);
    text += m_definition.archive;
    log->setPlainText(std::move(text));
    log->save();
}

} // namespace

TransferResult TransferRun::run(source::Connection& connection, archive::Server& api, const TransferRequest& request,
                                TransferObserver& observer) {
    const RunningFlag running(m_running);
    return Run(connection, api, request, observer).execute();
}

} // namespace korvex::transfer
