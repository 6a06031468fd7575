/*
 * Keeps one address book in memory as card entries indexed by position, and turns creations,
 * updates and removals into writes queued on the CardDAV client with ETag preconditions. Each
 * write is journaled before it is queued. At a commit point the queue is drained, and writes
 * refused as conflicts are settled by reading the server's current card again. Writes that went
 * through then go to the journal with their new ETags, and failures are reported together. undo
 * replays the journal's last run against the cards as they are now, restoring only those nobody
 * changed since.
 */
#include "backends/carddav/DavCollection.h"

#include "backends/carddav/http/HttpFailure.h"
#include "backends/carddav/vcard/CardParser.h"
#include "backends/carddav/vcard/CardWriter.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace korvex::carddav {

namespace {

// Enough writes in flight to keep every connection busy; more would only hold memory.
constexpr std::size_t kMaxQueuedWrites = 64;
// How many times a conflicted write is re-read and retried before the card is reported as failed.
constexpr int kMergeAttempts = 3;
// At most this many failures are listed in the commit error; the count still covers them all.
constexpr std::size_t kFailuresNamed = 20;

std::string newUid() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    const std::uint64_t high = generator();
    const std::uint64_t low = generator();
    char text[40];
    // Random bits formatted as a version 4 UUID: the third group starts with 4, and 0x8000 with 14
    // random bits gives the fourth group top bits 10.
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>(high >> 16 & 0xffff), static_cast<unsigned>(high & 0x0fff),
                  static_cast<unsigned>(0x8000 | (low >> 48 & 0x3fff)),
                  static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

std::string withSlash(std::string url) {
    // Card URLs are made by appending a UID to the collection URL, so the collection URL must end
    // in a slash.
    if (url.empty() || url.back() != '/') {
        url += '/';
    }
    return url;
}

// A card nobody can read is still a card of the address book: it can be deleted, never matched.
vcard::Card readableCard(const std::string& text) {
    try {
        return vcard::parseCard(text);
    } catch (const core::Error&) {
        // A card with no properties stands for an unreadable one; load keeps the raw text of such
        // a card.
        return {};
    }
}

// One text of what Korvex owns in each card, in index order; empty for a card this run deleted.
template <typename Text>
std::vector<std::string> ownedTexts(const std::vector<CardEntry>& entries, Text text) {
    std::vector<std::string> result;
    result.reserve(entries.size());
    for (const CardEntry& card : entries) {
        // A deleted entry keeps its place with empty text, so positions stay aligned with item
        // indexes.
        result.push_back(card.deleted ? std::string() : text(readOwned(card.card)));
    }
    return result;
}

} // namespace

DavCollection::DavCollection(carddav::CardDavClient& client, std::string url, categories::CategoryNames categoryNames,
                             bool writable)
    : m_client(client), m_url(withSlash(std::move(url))), m_categoryNames(std::move(categoryNames)),
      m_writable(writable) {}

void DavCollection::load() {
    if (m_loaded) {
        return;
    }
    carddav::CollectionListing listing = m_client.list(m_url);
    // Decides the vCard version of cards this run creates.
    m_version = listing.supportsVCard4 ? vcard::Version::V4_0 : vcard::Version::V3_0;
    m_entries.reserve(listing.cards.size());
    for (carddav::StoredCard& stored : listing.cards) {
        vcard::Card card = readableCard(stored.vcard);
        // Only an unreadable card keeps its raw text, which priorText journals as it came.
        std::string unreadable = card.properties.empty() ? std::move(stored.vcard) : std::string();
        m_entries.push_back(
            {std::move(stored.url), std::move(stored.etag), std::move(card), false, std::move(unreadable)});
    }
    // m_wanted runs parallel to m_entries and gets an address only for a created or updated card.
    m_wanted.resize(m_entries.size());
    m_loaded = true;
}

const CardEntry& DavCollection::entry(std::int64_t index) const {
    if (index < 0 || index >= count()) {
        throw core::Error(core::errors::SubscriptOutOfRange, "no card " + std::to_string(index) + " in " + m_url);
    }
    return m_entries[static_cast<std::size_t>(index)];
}

std::vector<std::string> DavCollection::subjects() const {
    return ownedTexts(m_entries, [](const AddressCard& owned) { return owned.displayName; });
}

archive::ItemCollection::SubjectsAndKeys DavCollection::subjectsAndRecordKeys() const {
    archive::ItemCollection::SubjectsAndKeys both;
    both.subjects.reserve(m_entries.size());
    both.recordKeys.reserve(m_entries.size());
    for (const CardEntry& card : m_entries) {
        if (card.deleted) {
            both.subjects.emplace_back();
            both.recordKeys.emplace_back();
            continue;
        }
        AddressCard owned = readOwned(card.card);
        both.subjects.push_back(std::move(owned.displayName));
        both.recordKeys.push_back(owned.recordKey.value_or(std::string()));
    }
    return both;
}

std::int64_t DavCollection::create(const AddressCard& address) {
    requireWritable();
    const std::string uid = newUid();
    // The ETag stays empty until the server answers; the URL is the collection URL plus the new
    // UID and ".vcf".
    m_entries.push_back({m_url + uid + ".vcf", "", newCard(address, uid, m_version), false, {}});
    m_wanted.emplace_back(address);
    const std::int64_t index = count() - 1;
    std::string text = vcard::serialiseCard(m_entries.back().card);
    // Journaled before queuing, so the intent is on disk before the write can reach the server.
    journalIntent(index, CardJournal::Action::Created, {}, {}, text);
    queuePut(index, true, std::move(text));
    return index;
}

void DavCollection::update(std::int64_t index, const AddressCard& address) {
    requireWritable();
    // Checks the index, throwing for one out of range.
    static_cast<void>(entry(index));
    CardEntry& card = m_entries[static_cast<std::size_t>(index)];
    if (card.deleted) {
        throw core::Error(core::errors::ServerError, "the card " + card.url + " was deleted by this run");
    }
    journalRun(); // a run that saves counts as the last run even where it changes nothing, as in the store
    vcard::Card next = card.card;
    const std::optional<AddressCard> last = lastWritten(card.url, next);
    // With clearMissing, fields absent from `address` are removed from the card. If nothing would
    // change, no write is queued and REV stays as it was.
    if (!applyOwned(next, address, true, last ? &*last : nullptr)) {
        return;
    }
    // Taken before the card is replaced below; the journal keeps only the first prior of a run in
    // any case.
    std::string prior = m_journaling ? priorText(card) : std::string();
    setRevision(next, std::chrono::system_clock::now());
    card.card = std::move(next);
    std::string text = vcard::serialiseCard(card.card);
    // The ETag passed is the one the card had before this write, for an undo to compare against.
    journalIntent(index, CardJournal::Action::Updated, std::move(prior), card.etag, text);
    m_wanted[static_cast<std::size_t>(index)] = address;
    queuePut(index, false, std::move(text));
}

void DavCollection::remove(std::int64_t index) {
    requireWritable();
    static_cast<void>(entry(index));
    CardEntry& card = m_entries[static_cast<std::size_t>(index)];
    // A second removal of the same card queues nothing.
    if (card.deleted) {
        return;
    }
    card.deleted = true;
    // Marked deleted before queuing, so subjects and any later update see the card as gone at
    // once.
    journalIntent(index, CardJournal::Action::Deleted, m_journaling ? priorText(card) : std::string(), card.etag, {});
    queueDelete(index);
}

void DavCollection::requireWritable() const {
    if (!m_writable) {
        throw core::Error(core::errors::InternalError, "the address book " + m_url + " was opened only to read");
    }
}

void DavCollection::queuePut(std::int64_t index, bool creating, std::string text) {
    CardEntry& card = m_entries[static_cast<std::size_t>(index)];
    // A card created or updated earlier in this run has no ETag until that write answers, and
    // replacing needs one.
    if (!creating && card.etag.empty()) {
        // An earlier write of this card has not named its version yet.
        m_client.waitAll();
        if (card.etag.empty()) {
            // Still unknown (the server named none, or the card's creation failed): an empty ETag would
            // make the update a creation, so the commit point reads the card and writes then.
            m_conflicts.push_back({index, Write::Update});
            return;
        }
    }
    const carddav::Precondition precondition =
        creating ? carddav::Precondition::create() : carddav::Precondition::replacing(card.etag);
    // On success the named ETag is stored for the next update and for the journal confirmation. A
    // conflict waits for the commit point, and any other error becomes a failure of this card.
    m_client.submitPut(card.url, std::move(text), precondition, [this, index, creating](carddav::WriteReport report) {
        if (report.error) {
            failed(index, report.error->detail());
        } else if (report.result.outcome == carddav::WriteOutcome::Conflict) {
            m_conflicts.push_back({index, creating ? Write::Create : Write::Update});
        } else {
            m_entries[static_cast<std::size_t>(index)].etag = report.result.etag;
        }
    });
    keepQueueShort();
}

void DavCollection::queueDelete(std::int64_t index) {
    CardEntry& card = m_entries[static_cast<std::size_t>(index)];
    if (card.etag.empty()) {
        m_client.waitAll();
        if (card.etag.empty()) {
            m_conflicts.push_back({index, Write::Delete});
            return;
        }
    }
    m_client.submitDelete(card.url, card.etag, [this, index](carddav::WriteReport report) {
        if (report.error) {
            failed(index, report.error->detail());
        } else if (report.result.outcome == carddav::WriteOutcome::Conflict) {
            m_conflicts.push_back({index, Write::Delete});
        }
    });
    keepQueueShort();
}

void DavCollection::keepQueueShort() {
    // Holds back the caller while poll reports more than kMaxQueuedWrites, polling in 20 ms steps.
    while (m_client.poll(std::chrono::milliseconds(0)) > kMaxQueuedWrites) {
        m_client.poll(std::chrono::milliseconds(20));
    }
}

void DavCollection::commit() {
    // Conflicts are known in full only once each queued write has answered.
    m_client.waitAll();
    std::vector<Conflict> conflicts;
    // Swapped out so resolving works on a fixed list; m_conflicts starts empty for the next batch.
    conflicts.swap(m_conflicts);
    for (const Conflict& conflict : conflicts) {
        resolve(conflict);
    }
    // Confirmed after conflicts are settled, so settled cards go in with their new ETag and failed
    // ones stay unconfirmed.
    confirmJournal();
    if (m_failures.empty()) {
        return;
    }
    // Kept: a later commit point or the logoff must not report these writes as done.
    const std::vector<std::string>& failures = m_failures;
    // Three failures give "did not take 3 cards:" and three lines; 25 give 20 lines and an
    // ellipsis.
    std::string detail = "the server " + m_url + " did not take " + std::to_string(failures.size()) +
                         (failures.size() == 1 ? " card:" : " cards:");
    for (std::size_t i = 0; i < failures.size() && i < kFailuresNamed; ++i) {
        detail += "\n" + failures[i];
    }
    if (failures.size() > kFailuresNamed) {
        detail += "\n…";
    }
    throw core::Error(core::errors::ServerError, detail);
}

// The card was not as this run knew it: read it again and settle the write against what the server
// holds now, keeping everything another client wrote.
void DavCollection::resolve(const Conflict& conflict) {
    CardEntry& card = m_entries[static_cast<std::size_t>(conflict.index)];
    try {
        for (int attempt = 0; attempt < kMergeAttempts; ++attempt) {
            // Each attempt reads the card again; false means the server's card changed again
            // between the read and the write.
            const bool settled = conflict.write == Write::Create ? settleCreate(card)
                                 : conflict.write == Write::Delete
                                     ? settleDelete(card)
                                     : settleUpdate(card, *m_wanted[static_cast<std::size_t>(conflict.index)]);
            if (settled) {
                return;
            }
        }
        failed(conflict.index, "another client kept changing it while this run wrote it");
    } catch (const core::Error& error) {
        failed(conflict.index, error.detail());
    }
}

// A creation refused because the card exists: a retry after a lost answer finds this run's own card.
bool DavCollection::settleCreate(CardEntry& card) {
    const carddav::StoredCard stored = m_client.get(card.url);
    const auto uid = [](const vcard::Card& c) {
        for (const vcard::Property& property : c.properties) {
            if (property.name == "UID") {
                return property.value;
            }
        }
        return std::string();
    };
    // The same UID means an earlier attempt of this run did create the card and only its answer
    // was lost, so the stored ETag is adopted.
    if (uid(vcard::parseCard(stored.vcard)) != uid(card.card)) {
        throw core::Error(core::errors::ServerError, "another card (UID " + uid(vcard::parseCard(stored.vcard)) +
                                                         ") exists already at " + card.url +
                                                         "; the new card was not written");
    }
    card.etag = stored.etag;
    return true;
}

bool DavCollection::settleDelete(CardEntry& card) {
    const std::optional<carddav::StoredCard> stored = m_client.getIfPresent(card.url);
    if (!stored) {
        return true; // gone already, as this run wanted
    }
    // Any outcome but Conflict counts as settled; a conflict lets resolve try again.
    return m_client.del(card.url, stored->etag) != carddav::WriteOutcome::Conflict;
}

bool DavCollection::settleUpdate(CardEntry& card, const AddressCard& wanted) {
    const carddav::StoredCard stored = m_client.get(card.url);
    vcard::Card merged = vcard::parseCard(stored.vcard);
    // The server's card is the base, so properties another client added are kept; only the owned
    // fields are set from `wanted`.
    const std::optional<AddressCard> last = lastWritten(card.url, merged);
    applyOwned(merged, wanted, true, last ? &*last : nullptr);
    setRevision(merged, std::chrono::system_clock::now());
    const carddav::WriteResult result =
        m_client.put(card.url, vcard::serialiseCard(merged), carddav::Precondition::replacing(stored.etag));
    if (result.outcome != carddav::WriteOutcome::Done) {
        return false;
    }
    card.card = std::move(merged);
    card.etag = result.etag;
    return true;
}

// Asked only of a card whose marks a client dropped: the journal is read once per such card.
std::optional<AddressCard> DavCollection::lastWritten(const std::string& url, const vcard::Card& card) const {
    // Without journaling there is no sent text to go by, and with every mark present applyOwned
    // needs none.
    if (!m_journaling || !missesMarks(card)) {
        return std::nullopt;
    }
    const std::optional<std::string> sent = m_journaling->journal->lastSent(url);
    if (!sent) {
        return std::nullopt;
    }
    return readOwned(readableCard(*sent));
}

std::string DavCollection::nameOf(std::int64_t index) const {
    const CardEntry& card = m_entries[static_cast<std::size_t>(index)];
    std::string name = readOwned(card.card).displayName;
    // Falls back to the URL for a card with no display name, so a failure always names something.
    return name.empty() ? card.url : name;
}

void DavCollection::failed(std::int64_t index, const std::string& why) {
    m_failures.push_back(nameOf(index) + ": " + why);
    // The index keeps the card out of confirmJournal, so the journal leaves its write unconfirmed.
    m_failedCards.insert(index);
}

std::string DavCollection::priorText(const CardEntry& card) const {
    // An unreadable card is journaled as the server sent it, since serialising its empty card
    // would lose it.
    return card.unreadable.empty() ? vcard::serialiseCard(card.card) : card.unreadable;
}

void DavCollection::journalRun() {
    // One journal run per collection, begun by the first change or saved update.
    if (m_journaling && !m_journaling->run) {
        m_journaling->run = m_journaling->journal->beginRun(m_url, m_journaling->definition, m_journaling->keep);
    }
}

// Written before the write is sent: whatever happens to the run, the journal knows the card.
void DavCollection::journalIntent(std::int64_t index, CardJournal::Action action, std::string prior,
                                  std::string priorEtag, const std::string& sent) {
    if (!m_journaling) {
        return;
    }
    const CardEntry& card = m_entries[static_cast<std::size_t>(index)];
    journalRun();
    CardJournal::Change change;
    change.url = card.url;
    change.action = action;
    change.priorText = std::move(prior);
    change.priorEtag = std::move(priorEtag);
    change.sentText = sent;
    m_journaling->journal->intend(*m_journaling->run, change);
    // pending is a set, so a card changed twice between commit points is confirmed once.
    m_journaling->pending.insert(index);
}

// What the server confirmed since the last commit point, with the version it named; a write it did
// not take stays unconfirmed, and an undo then looks at the card itself.
void DavCollection::confirmJournal() {
    if (!m_journaling || m_journaling->pending.empty()) {
        return;
    }
    std::vector<CardJournal::Change> changes;
    for (const std::int64_t index : m_journaling->pending) {
        if (m_failedCards.contains(index)) {
            continue;
        }
        const CardEntry& card = m_entries[static_cast<std::size_t>(index)];
        CardJournal::Change change;
        change.url = card.url;
        // A deletion is confirmed with an empty ETag, as the journal records deletions.
        change.etagAfter = card.deleted ? std::string() : card.etag;
        changes.push_back(std::move(change));
    }
    m_journaling->pending.clear();
    m_journaling->journal->confirm(*m_journaling->run, changes);
}

void DavCollection::beginJournal(CardJournal& journal, std::string definition, int keep) {
    // A read-only collection or keep 0 leaves m_journaling empty, and each journal step in this
    // class then does nothing.
    if (m_writable && keep > 0) {
        m_journaling = Journaling{&journal, std::move(definition), keep, std::nullopt, {}};
    }
}

archive::UndoOutcome DavCollection::undo(CardJournal& journal, const std::string& definition, bool dryRun) {
    const auto run = journal.lastRun(m_url, definition);
    if (!run) {
        throw core::Error(core::errors::NothingToUndo, "address book " + m_url + ": no run of the definition " +
                                                           definition + " is kept that could be undone");
    }
    load();
    // Cards are matched to the journal by URL, since positions differ between runs.
    std::map<std::string, std::size_t> byUrl;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        byUrl.emplace(m_entries[i].url, i);
    }
    archive::UndoOutcome outcome;
    outcome.started = run->started;
    for (const CardJournal::Change& change : run->changes) {
        const auto found = byUrl.find(change.url);
        const CardEntry* card = found == byUrl.end() ? nullptr : &m_entries[found->second];
        // Where the server's word never came, the card tells: unchanged since before the run, or holding
        // what the run sent.
        const bool neverWritten = !change.confirmed && card != nullptr && card->etag == change.priorEtag;
        // A run confirmed with ETag "b" for a card that now shows "c" means someone else edited
        // it, so the card is left alone.
        const bool asTheRunLeftIt =
            card != nullptr &&
            (change.confirmed
                 ? !change.etagAfter.empty() && card->etag == change.etagAfter
                 : !change.sentText.empty() && readOwned(card->card) == readOwned(readableCard(change.sentText)));
        const auto leftAlone = [&] {
            outcome.leftAlone.push_back(card != nullptr ? nameOf(static_cast<std::int64_t>(found->second))
                                                        : readOwned(readableCard(change.priorText)).displayName);
        };
        bool restorable = false;
        switch (change.action) {
        case CardJournal::Action::Created:
            if (card == nullptr) {
                continue; // deleted since, or never made: nothing to take back
            }
            restorable = asTheRunLeftIt;
            break;
        case CardJournal::Action::Updated:
            if (neverWritten) {
                continue;
            }
            restorable = asTheRunLeftIt;
            break;
        case CardJournal::Action::Deleted:
            if (neverWritten) {
                continue;
            }
            // A deleted card goes back only if nothing has taken its URL since.
            restorable = card == nullptr;
            break;
        // A card made and deleted by the same run left nothing on the server.
        case CardJournal::Action::Nothing:
            continue;
        }
        if (!restorable) {
            leftAlone();
            continue;
        }
        // A dry run counts what would be restored without writing anything.
        if (!dryRun && !putBack(journal, change, card)) {
            leftAlone(); // changed this very moment
            continue;
        }
        ++outcome.restored;
    }
    // Marked undone even where some cards were left alone, so the next undo goes to the run
    // before.
    if (!dryRun) {
        journal.markUndone(run->id);
    }
    return outcome;
}

// The card as it was before the run: deleted where the run made it, written back elsewhere.
bool DavCollection::putBack(CardJournal& journal, const CardJournal::Change& change, const CardEntry* card) {
    if (change.action == CardJournal::Action::Created) {
        // Deleted only at the ETag undo checked; a conflict means the card changed meanwhile.
        return m_client.del(change.url, card->etag) != carddav::WriteOutcome::Conflict; // gone is as wanted
    }
    const carddav::Precondition precondition =
        card != nullptr ? carddav::Precondition::replacing(card->etag) : carddav::Precondition::create();
    const carddav::WriteResult result = m_client.put(change.url, change.priorText, precondition);
    if (result.outcome != carddav::WriteOutcome::Done) {
        return false;
    }
    // An earlier run whose record named the card's pre-run ETag now follows the restored card's
    // new ETag, so its own undo still recognises the card.
    journal.followRestoredCard(change.url, change.priorEtag, result.etag);
    return true;
}

} // namespace korvex::carddav
