#pragma once

#include "core/AddressField.h"
#include "core/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The David server as the rest of the program sees it: the operations of the server's object API,
// and nothing else. The local archive store is one implementation; another (the server's own
// library, a network address server) can stand beside it without touching the transfer.
// Every failing call throws core::Error.
namespace korvex::david {

enum class ItemKind : std::int32_t {
    Address = 1,
    Log = 2,
};

class Item {
public:
    virtual ~Item() = default;

    virtual ItemKind Kind() const = 0;

    virtual std::string Subject() const = 0;
    virtual void SetSubject(std::string subject) = 0;
    virtual std::string DisplayName() const = 0;
    virtual void SetDisplayName(std::string displayName) = 0;

    // A property never written reads back as Null ("not set"), distinct from empty text.
    virtual core::Value Property(core::AddressProperty property) const = 0;
    virtual void SetProperty(core::AddressProperty property, core::Value value) = 0;
    // `value` as Property() would read it back after SetProperty and Save, for predicting what a save
    // changes: a destination that keeps values its own way (text only, LF line breaks) says so.
    virtual core::Value storedForm(core::AddressProperty /*property*/, core::Value value) const { return value; }

    virtual std::optional<std::int16_t> PreferredType() const = 0;
    virtual void SetPreferredType(std::int16_t code) = 0;
    virtual std::optional<std::int32_t> Category() const = 0;
    virtual void SetCategory(std::int32_t mask) = 0;

    // Which source record the item was written from: the mark of the definition and the record's key,
    // as the transfer composes them. Empty for an item no keyed transfer wrote; a save without
    // SetRecordKey keeps what the item held.
    virtual std::string RecordKey() const = 0;
    virtual void SetRecordKey(std::string key) = 0;

    // BodyText.PlainText of the server's item.
    virtual std::string PlainText() const = 0;
    virtual void SetPlainText(std::string text) = 0;

    // Stores the item in its archive; an address item's Subject becomes its DisplayName.
    virtual void Save() = 0;
    // Removes the item from its archive at once.
    virtual void Delete() = 0;
};

// AllItems of an archive: zero-based indexes in creation order that stay stable for as long as the
// collection is used, also after Delete of one of its items.
class ItemCollection {
public:
    virtual ~ItemCollection() = default;

    virtual std::int64_t Count() const = 0;
    virtual std::unique_ptr<Item> item(std::int64_t index) const = 0;
    virtual std::unique_ptr<Item> NewItem(ItemKind kind) = 0;

    // Every Subject in index order, as item(i)->Subject() for each i would give; an implementation
    // may read them in one pass.
    virtual std::vector<std::string> Subjects() const {
        std::vector<std::string> subjects;
        const std::int64_t count = Count();
        subjects.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            subjects.push_back(item(i)->Subject());
        }
        return subjects;
    }
    // Every Subject and every RecordKey, both in index order; an implementation may read them in one
    // pass.
    struct SubjectsAndKeys {
        std::vector<std::string> subjects;
        std::vector<std::string> recordKeys;
    };
    // The item at `index` to be overwritten, where SubjectsAndRecordKeys found an address item with a
    // RecordKey: an implementation may hand it over without reading it again, and an item deleted
    // since then shows when it is saved.
    virtual std::unique_ptr<Item> keyedItem(std::int64_t index) const { return item(index); }
    virtual SubjectsAndKeys SubjectsAndRecordKeys() const {
        SubjectsAndKeys both;
        const std::int64_t count = Count();
        for (std::int64_t i = 0; i < count; ++i) {
            const auto it = item(i);
            both.subjects.push_back(it->Subject());
            both.recordKeys.push_back(it->RecordKey());
        }
        return both;
    }
};

// What undoing a run did, or would do.
struct UndoOutcome {
    std::string started; // when the undone run began (ISO 8601, UTC)
    std::int64_t restored = 0;
    // Display names of the items the run changed that were changed again since (by another run, by
    // hand): they are left as they are now.
    std::vector<std::string> leftAlone;
};

// Keeps other transfers out of an archive for as long as it lives.
class RunLease {
public:
    virtual ~RunLease() = default;
};

class Archive {
public:
    virtual ~Archive() = default;

    virtual std::shared_ptr<ItemCollection> AllItems() = 0;

    // Two transfers into one archive would each match against their own Subjects and write the same
    // new items twice, so a transfer holds the archive from before it reads the Subjects to its end,
    // against every process and every spelling of the archive's path. While another run holds it,
    // `stillWaiting` is called about every 100 ms; returning false gives up (errors::Interrupted).
    virtual std::unique_ptr<RunLease> LockForRun(const std::function<bool()>& stillWaiting) = 0;

    // From the next change on, what every save and deletion through this archive changes is kept as one
    // run of `definition`, with the change itself, so that the run can be undone; only the newest
    // `keep` runs are kept. An archive that keeps no journal ignores it.
    virtual void BeginJournal(const std::string& /*definition*/, int /*keep*/) {}
    // Puts every item the last run of `definition` changed back as it was before that run, except the
    // items changed since, which are named and left alone; the run counts as undone then. With
    // `dryRun`, only says what it would do. Throws core::Error when there is no such run.
    virtual UndoOutcome UndoLastRun(const std::string& definition, bool dryRun);
    // Whether UndoLastRun has a run of `definition` to undo; asked to offer the undo only where it can
    // act, so it reads as little as it can.
    virtual bool HasRunToUndo(const std::string& /*definition*/) { return false; }
    // The categories an item of this archive can hold, one bit each as in a category mask. A
    // destination that keeps categories by name holds only those the category catalogue names.
    virtual std::int32_t heldCategories() const { return -1; }
};

constexpr std::int32_t kTicArchive = 101;

class ArchiveSession {
public:
    virtual ~ArchiveSession() = default;

    virtual std::unique_ptr<Archive> GetArchive(const std::string& path) = 0;
    virtual std::unique_ptr<Archive> GetSpecialArchive(std::int32_t which) = 0;
    virtual std::string DavidRoot() const = 0;
    virtual std::string User() const = 0;
    // The commit point: makes every change saved so far durable and reports a failure now, so that a
    // caller knows what the archive holds. A server that saves at once has nothing to do here.
    virtual void Commit() = 0;
    // Makes every change durable and ends the session; further calls fail.
    virtual void Logoff() = 0;
};

class DavidApi {
public:
    virtual ~DavidApi() = default;

    virtual void SetLoginOptions(std::int32_t options) = 0;
    virtual std::unique_ptr<ArchiveSession> Logon(const std::string& server, const std::string& user,
                                                  const std::string& password, const std::string& arg4,
                                                  const std::string& arg5, const std::string& auth) = 0;
    virtual std::string Description() const = 0;

    // A logon for a run that only predicts: archives open read-only, nothing is created or written
    // (not even the TIC's log archive), and each archive reads as it stood at its first read until
    // Logoff, whatever other programs commit meanwhile.
    virtual std::unique_ptr<ArchiveSession> LogonToRead(const std::string& server, const std::string& user,
                                                        const std::string& password, const std::string& arg4,
                                                        const std::string& arg5, const std::string& auth) = 0;
};

// Log on as every operation of the program does: LoginOptions 1, five empty texts and "AUTH".
std::unique_ptr<ArchiveSession> logon(DavidApi& api);

} // namespace korvex::david
