/*
 * Keeps item archives entirely in memory, each one reached by its address. The backend owns one
 * map from address to archive state. Every session it opens shares that map, so an archive opened
 * twice, or from two sessions, shows the same items. Items are read as copies and written back
 * only by save or remove, and each write is first recorded in the run journal that beginJournal
 * started. undoLastRun replays that journal backwards, but only onto items still exactly as the
 * run left them.
 */
#pragma once

// A destination that exists only in the tests: archives held in memory, addressed as memory://NAME.
// Registered beside the built-in backends, it must pass the same destination tests they pass, which
// shows that a backend is a peer behind the interface and that adding one touches nothing in src/.
#include "archive/Backend.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvex::desttest {

// Holds the complete stored form of one item. The defaulted equality lets the journal and the undo
// compare whole items field by field.
struct MemoryItemState {
    archive::ItemKind kind = archive::ItemKind::Address;
    std::string subject;
    std::string displayName;
    // Indexed by the numeric value of core::AddressProperty, so kAddressPropertyCount must cover
    // every value that is used.
    std::array<core::Value, core::kAddressPropertyCount> properties{};
    std::optional<std::int16_t> preferredType;
    std::optional<std::int32_t> category;
    std::string recordKey;
    std::string plainText;

    bool operator==(const MemoryItemState&) const = default;
};

// One change of a run: the item before the run's first change of it (none: the run created it) and
// after its last (none: the run removed it).
struct MemoryChange {
    std::optional<MemoryItemState> before;
    std::optional<MemoryItemState> after;
};

struct MemoryRun {
    std::string definition;
    // Holds the run's position as text (1 for the first run begun), not a time.
    std::string started;
    // Repeated saves of one item within a run collapse into a single entry, keyed by the item's
    // id.
    std::map<std::int64_t, MemoryChange> changes; // by item id
};

struct MemoryArchiveState {
    std::map<std::int64_t, MemoryItemState> items; // by id, in creation order
    // Ids only ever increase and are never reused after a removal, which is why the items map
    // iterates in creation order.
    std::int64_t nextId = 1;
    std::vector<MemoryRun> runs;  // oldest first
    // Points into runs, so beginJournal sets it only after runs has reached its final content.
    // While it is null, nothing is recorded.
    MemoryRun* journal = nullptr; // the run changes are kept in, from beginJournal on

    // Must be called before items changes. The first change of an id in a run captures the item's
    // prior state from items, or none if the run creates it.
    void record(std::int64_t id, const std::optional<MemoryItemState>& after) {
        if (journal == nullptr) {
            return;
        }
        auto [change, first] = journal->changes.try_emplace(id);
        if (first) {
            const auto now = items.find(id);
            change->second.before = now == items.end() ? std::nullopt : std::optional(now->second);
        }
        change->second.after = after;
        // For example, an item created and then removed in the same run ends as none before and
        // none after. An item saved back to its old fields ends equal as well. Neither of them
        // leaves a change behind.
        if (change->second.before == change->second.after) {
            journal->changes.erase(change); // saved as it was: nothing to undo
        }
    }
};

// Edits stay in the item's own copy of the state until save, so no other reader sees them before
// that.
class MemoryItem : public archive::Item {
public:
    MemoryItem(std::shared_ptr<MemoryArchiveState> archive, std::optional<std::int64_t> id, MemoryItemState state)
        : m_archive(std::move(archive)), m_id(id), m_state(std::move(state)) {}

    archive::ItemKind kind() const override { return m_state.kind; }
    std::string subject() const override { return m_state.subject; }
    void setSubject(std::string subject) override { m_state.subject = std::move(subject); }
    std::string displayName() const override { return m_state.displayName; }
    void setDisplayName(std::string displayName) override { m_state.displayName = std::move(displayName); }
    core::Value property(core::AddressProperty property) const override {
        return m_state.properties[static_cast<std::size_t>(property)];
    }
    void setProperty(core::AddressProperty property, core::Value value) override {
        m_state.properties[static_cast<std::size_t>(property)] = std::move(value);
    }
    std::optional<std::int16_t> preferredType() const override { return m_state.preferredType; }
    void setPreferredType(std::int16_t code) override { m_state.preferredType = code; }
    std::optional<std::int32_t> category() const override { return m_state.category; }
    void setCategory(std::int32_t mask) override { m_state.category = mask; }
    std::string recordKey() const override { return m_state.recordKey; }
    void setRecordKey(std::string key) override { m_state.recordKey = std::move(key); }
    std::string plainText() const override { return m_state.plainText; }
    void setPlainText(std::string text) override { m_state.plainText = std::move(text); }

    void save() override {
        if (m_state.kind == archive::ItemKind::Address) {
            // For an address item, the subject is always recomputed from the display name on save.
            m_state.subject = m_state.displayName;
        }
        if (!m_id) {
            m_id = m_archive->nextId++;
        } else if (!m_archive->items.contains(*m_id)) {
            // The item was removed after it was read. Saving it would otherwise bring it back
            // under its old id.
            throw core::Error(core::errors::ServerError, "the item \"" + m_state.subject + "\" no longer exists");
        }
        // The change is recorded before the write, so record still sees the state before it as the
        // prior one.
        m_archive->record(*m_id, m_state);
        m_archive->items[*m_id] = m_state;
    }
    void remove() override {
        // Does nothing for an item that was never saved or was already removed, so a second remove
        // records no change.
        if (m_id && m_archive->items.contains(*m_id)) {
            m_archive->record(*m_id, std::nullopt);
            m_archive->items.erase(*m_id);
        }
    }

private:
    std::shared_ptr<MemoryArchiveState> m_archive;
    std::optional<std::int64_t> m_id;
    MemoryItemState m_state;
};

class MemoryItems : public archive::ItemCollection {
public:
    // Takes the list of ids once, at construction. Items created later are not counted, and items
    // removed later make item() throw.
    explicit MemoryItems(std::shared_ptr<MemoryArchiveState> archive) : m_archive(std::move(archive)) {
        for (const auto& [id, item] : m_archive->items) {
            m_ids.push_back(id);
        }
    }

    std::int64_t count() const override { return static_cast<std::int64_t>(m_ids.size()); }
    std::unique_ptr<archive::Item> item(std::int64_t index) const override {
        // The index is a position in that list, not an id, and at() throws on a position outside
        // it.
        const std::int64_t id = m_ids.at(static_cast<std::size_t>(index));
        const auto found = m_archive->items.find(id);
        if (found == m_archive->items.end()) {
            throw core::Error(core::errors::ServerError, "item " + std::to_string(index) + " was removed");
        }
        return std::make_unique<MemoryItem>(m_archive, id, found->second);
    }
    std::unique_ptr<archive::Item> newItem(archive::ItemKind kind) override {
        MemoryItemState state;
        state.kind = kind;
        return std::make_unique<MemoryItem>(m_archive, std::nullopt, state);
    }

private:
    std::shared_ptr<MemoryArchiveState> m_archive;
    std::vector<std::int64_t> m_ids;
};

class MemoryArchive : public archive::Archive {
public:
    MemoryArchive(std::string address, std::shared_ptr<MemoryArchiveState> state)
        : m_address(std::move(address)), m_state(std::move(state)) {}

    std::shared_ptr<archive::ItemCollection> allItems() override { return std::make_shared<MemoryItems>(m_state); }
    std::unique_ptr<archive::RunLease> lockForRun(const std::function<bool()>& /*stillWaiting*/) override {
        // The stillWaiting callback is never called, because the returned lease has nothing to
        // wait for.
        return std::make_unique<archive::RunLease>(); // one process, one run at a time
    }
    void beginJournal(const std::string& definition, int keep) override {
        m_state->journal = nullptr;
        // The new run is counted among the kept ones, so keep = 1 drops every earlier run of this
        // definition.
        m_state->runs.push_back({definition, std::to_string(m_state->runs.size() + 1), {}});
        std::vector<MemoryRun> kept;
        int ofThisDefinition = 0;
        // Walks from newest to oldest and inserts at the front, so the kept runs stay oldest
        // first. For example, with keep = 2 and runs A1, A2, A3 of one definition, the walk keeps
        // A3, keeps A2, drops A1, and leaves A2, A3. Runs of other definitions are always kept.
        for (auto it = m_state->runs.rbegin(); it != m_state->runs.rend(); ++it) {
            if (it->definition != definition || ++ofThisDefinition <= keep) {
                kept.insert(kept.begin(), std::move(*it));
            }
        }
        m_state->runs = std::move(kept);
        m_state->journal = &m_state->runs.back();
    }
    archive::UndoOutcome undoLastRun(const std::string& definition, bool dryRun) override {
        const auto run = lastRun(definition);
        if (run == m_state->runs.end()) {
            throw core::Error(core::errors::NothingToUndo, "archive " + m_address + ": no run of the definition " +
                                                               definition + " is kept that could be undone");
        }
        archive::UndoOutcome outcome{run->started, 0, {}};
        for (const auto& [id, change] : run->changes) {
            const auto now = m_state->items.find(id);
            const std::optional<MemoryItemState> current =
                now == m_state->items.end() ? std::nullopt : std::optional(now->second);
            // An item changed since the run, by hand or by a later run, is named and skipped. If
            // the item is gone, it differs only because after holds a value, which is why after's
            // name can be read.
            if (current != change.after) {
                outcome.leftAlone.push_back(current ? current->displayName : change.after->displayName);
                continue;
            }
            ++outcome.restored;
            if (!dryRun) {
                if (change.before) {
                    // Restores the prior state, or erases an item that the run created.
                    m_state->items[id] = *change.before;
                } else {
                    m_state->items.erase(id);
                }
            }
        }
        if (!dryRun) {
            // The undone run leaves runs here, so the journal is cleared and no later save is
            // recorded into it.
            m_state->journal = nullptr;
            m_state->runs.erase(run);
        }
        return outcome;
    }
    bool hasRunToUndo(const std::string& definition) override { return lastRun(definition) != m_state->runs.end(); }

private:
    // Walks backwards so that the newest run of the definition is found first.
    std::vector<MemoryRun>::iterator lastRun(const std::string& definition) {
        for (auto it = m_state->runs.end(); it != m_state->runs.begin();) {
            --it;
            if (it->definition == definition) {
                return it;
            }
        }
        return m_state->runs.end();
    }

    std::string m_address;
    std::shared_ptr<MemoryArchiveState> m_state;
};

using MemoryArchives = std::map<std::string, std::shared_ptr<MemoryArchiveState>>;

class MemorySession : public archive::Session {
public:
    explicit MemorySession(std::shared_ptr<MemoryArchives> archives) : m_archives(std::move(archives)) {}

    std::unique_ptr<archive::Archive> openArchive(const std::string& address) override {
        // The first open of an address creates its state. Later opens, from this session or any
        // other session of the same backend, share that state.
        auto& state = (*m_archives)[address];
        if (!state) {
            state = std::make_shared<MemoryArchiveState>();
        }
        return std::make_unique<MemoryArchive>(address, state);
    }
    std::unique_ptr<archive::Archive> logArchive() override { return nullptr; }
    std::string davidRoot() const override { return {}; }
    std::string user() const override { return {}; }
    // Has nothing to do, since save and remove already change the shared state directly.
    void commit() override {}
    void close() override {
        // Detaches the journal in every archive, so changes made after the session ends are not
        // recorded into its run.
        for (auto& [address, state] : *m_archives) {
            state->journal = nullptr;
        }
    }

private:
    std::shared_ptr<MemoryArchives> m_archives;
};

class MemoryBackend : public archive::Backend {
public:
    std::string description() const override { return "memory"; }
    std::unique_ptr<archive::Session> open(archive::Access /*access*/) override {
        return std::make_unique<MemorySession>(m_archives);
    }
    bool serves(std::string_view address) const override { return address.starts_with("memory://"); }

private:
    // Each backend instance has its own set of archives, which all of its sessions share.
    std::shared_ptr<MemoryArchives> m_archives = std::make_shared<MemoryArchives>();
};

} // namespace korvex::desttest
