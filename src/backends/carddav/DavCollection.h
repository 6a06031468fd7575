#pragma once

#include "archive/Archive.h"
#include "backends/carddav/AddressCard.h"
#include "backends/carddav/AddressMapping.h"
#include "backends/carddav/CardJournal.h"
#include "backends/carddav/http/CardDavClient.h"
#include "backends/carddav/vcard/Card.h"
#include "categories/CategoryCatalogue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvex::carddav {

// One card of the address book as this run knows it.
struct CardEntry {
    std::string url;
    std::string etag; // empty while a write's answer has not named the new version
    vcard::Card card; // as read, or as last written by this run
    bool deleted = false;
    std::string unreadable; // the text of a card that could not be read, kept for an undo
};

// An address book as one run sees and changes it: every card read in one request, writes queued over
// the client's connections and confirmed at the commit point. A write that finds the card changed by
// someone else is merged there: the properties Korvex owns from this run, the rest from the server.
class DavCollection {
public:
    DavCollection(carddav::CardDavClient& client, std::string url, categories::CategoryNames categoryNames,
                  bool writable);
    DavCollection(const DavCollection&) = delete;
    DavCollection& operator=(const DavCollection&) = delete;

    const std::string& url() const noexcept { return m_url; }
    const categories::CategoryNames& categoryNames() const noexcept { return m_categoryNames; }

    // Reads the address book once; later calls see the cards as this run left them.
    void load();
    std::int64_t count() const { return static_cast<std::int64_t>(m_entries.size()); }
    const CardEntry& entry(std::int64_t index) const;
    std::vector<std::string> subjects() const;
    // With the record keys, reading each card's owned properties once.
    archive::ItemCollection::SubjectsAndKeys subjectsAndRecordKeys() const;

    // Queues a new card; returns its index.
    std::int64_t create(const AddressCard& address);
    // Queues the card's owned properties as `address` holds them; a card that already holds them is
    // not written at all.
    void update(std::int64_t index, const AddressCard& address);
    void remove(std::int64_t index);

    // Waits for every queued write, merges the conflicts, and throws core::Error naming every card
    // the server did not take. What it returns from is on the server, and in the journal if one is kept.
    void commit();

    // From the next change on, keeps what this run confirms in `journal` as one run of `definition`.
    void beginJournal(CardJournal& journal, std::string definition, int keep);
    // Puts back what the last run of `definition` changed, leaving cards changed since as they are.
    archive::UndoOutcome undo(CardJournal& journal, const std::string& definition, bool dryRun);

private:
    enum class Write { Create, Update, Delete };
    // A write the server refused because the card was not as this run knew it, or whose version this
    // run does not know: settled at the commit point by reading the card again.
    struct Conflict {
        std::int64_t index;
        Write write;
    };

    void requireWritable() const;
    // `text`: the card as sent.
    void queuePut(std::int64_t index, bool creating, std::string text);
    void queueDelete(std::int64_t index);
    void keepQueueShort();
    void resolve(const Conflict& conflict);
    bool settleCreate(CardEntry& card);
    bool settleDelete(CardEntry& card);
    bool settleUpdate(CardEntry& card, const AddressCard& wanted);
    std::string nameOf(std::int64_t index) const;
    std::optional<AddressCard> lastWritten(const std::string& url, const vcard::Card& card) const;
    void failed(std::int64_t index, const std::string& why);
    void journalRun();
    void journalIntent(std::int64_t index, CardJournal::Action action, std::string prior, std::string priorEtag,
                       const std::string& sent);
    void confirmJournal();
    std::string priorText(const CardEntry& card) const;
    bool putBack(CardJournal& journal, const CardJournal::Change& change, const CardEntry* card);

    // A journal kept for this run: the changes since the last commit point wait for the server's word.
    struct Journaling {
        CardJournal* journal = nullptr;
        std::string definition;
        int keep = 0;
        std::optional<std::int64_t> run; // begun with the first change
        std::set<std::int64_t> pending;  // cards written since the last commit point
    };

    carddav::CardDavClient& m_client;
    std::string m_url;
    categories::CategoryNames m_categoryNames;
    bool m_writable;
    bool m_loaded = false;
    vcard::Version m_version = vcard::Version::V3_0;
    std::vector<CardEntry> m_entries;
    // What this run wants each written card's owned properties to be, for merging a conflict.
    std::vector<std::optional<AddressCard>> m_wanted;
    std::vector<Conflict> m_conflicts;
    std::vector<std::string> m_failures;
    std::set<std::int64_t> m_failedCards;
    std::optional<Journaling> m_journaling;
};

} // namespace korvex::carddav
