#include "transfer/DryRunServer.h"

#include "core/AddressField.h"
#include "core/ValueText.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvex::transfer {

namespace {

// What a dry run would have saved on an item: only the values set on it, over what the archive holds
// (nothing, for an item the run created). Most items are saved once; keeping whole copies of them all
// would cost a dry run of a million records gigabytes.
struct ItemDelta {
    archive::ItemKind kind = archive::ItemKind::Address;
    std::optional<std::string> subject;
    std::optional<std::string> displayName;
    std::vector<std::pair<std::size_t, core::Value>> properties; // in the order first set
    std::optional<std::int16_t> preferredType;
    std::optional<std::int32_t> category;
    std::optional<std::string> plainText;
    std::optional<std::string> recordKey;

    const core::Value* property(std::size_t index) const {
        for (const auto& [p, value] : properties) {
            if (p == index) {
                return &value;
            }
        }
        return nullptr;
    }
    void setProperty(std::size_t index, core::Value value) {
        for (auto& [p, known] : properties) {
            if (p == index) {
                known = std::move(value);
                return;
            }
        }
        properties.emplace_back(index, std::move(value));
    }
    // `later` set over this one.
    void merge(const ItemDelta& later) {
        auto take = [](auto& mine, const auto& theirs) {
            if (theirs) {
                mine = theirs;
            }
        };
        take(subject, later.subject);
        take(displayName, later.displayName);
        take(preferredType, later.preferredType);
        take(category, later.category);
        take(plainText, later.plainText);
        take(recordKey, later.recordKey);
        for (const auto& [p, value] : later.properties) {
            setProperty(p, value);
        }
    }
};

// What the dry run remembers of one archive: the items it created (after the real ones), what it
// would have saved on items, and the items it would have deleted.
struct ArchiveMemory {
    std::unordered_map<std::int64_t, ItemDelta> saved; // real items by index, created ones by -1, -2, ...
    std::int64_t created = 0;
    std::int64_t deleted = 0; // real items; TransferMode 1 deletes them all before the first record
};

template <typename Number>
std::string numberText(const std::optional<Number>& number) {
    return number ? std::to_string(*number) : std::string();
}

void compare(std::vector<FieldChange>& changes, std::string_view field, std::string before, std::string after) {
    if (before != after) {
        changes.push_back({std::string(field), std::move(before), std::move(after)});
    }
}

// One item as the run sees it: the archive's item (read only where the run asks), what earlier saves
// of this dry run set on it, and what the run sets now.
class DryItem : public archive::Item {
public:
    DryItem(ArchiveMemory& memory, PredictedChanges* changes, std::optional<std::int64_t> index,
            std::unique_ptr<archive::Item> stored, ItemDelta saved, archive::ItemKind kind)
        : m_memory(memory), m_changes(changes), m_index(index), m_stored(std::move(stored)), m_own(std::move(saved)),
          m_saved(m_own) {
        m_own.kind = kind;
    }

    archive::ItemKind kind() const override { return m_saved.get().kind; }
    std::string subject() const override {
        return pick(m_now.subject, m_saved.get().subject, [](const archive::Item& item) { return item.subject(); });
    }
    void setSubject(std::string subject) override { m_now.subject = std::move(subject); }
    std::string displayName() const override {
        return pick(m_now.displayName, m_saved.get().displayName,
                    [](const archive::Item& item) { return item.displayName(); });
    }
    void setDisplayName(std::string displayName) override { m_now.displayName = std::move(displayName); }
    core::Value property(core::AddressProperty property) const override {
        const auto index = static_cast<std::size_t>(property);
        if (const core::Value* value = m_now.property(index)) {
            return *value;
        }
        return savedProperty(index);
    }
    void setProperty(core::AddressProperty property, core::Value value) override {
        m_now.setProperty(static_cast<std::size_t>(property), std::move(value));
    }
    std::optional<std::int16_t> preferredType() const override {
        return m_now.preferredType ? m_now.preferredType : savedPreferredType();
    }
    void setPreferredType(std::int16_t code) override { m_now.preferredType = code; }
    std::optional<std::int32_t> category() const override { return m_now.category ? m_now.category : savedCategory(); }
    void setCategory(std::int32_t mask) override { m_now.category = mask; }
    std::string plainText() const override {
        return pick(m_now.plainText, m_saved.get().plainText,
                    [](const archive::Item& item) { return item.plainText(); });
    }
    void setPlainText(std::string text) override { m_now.plainText = std::move(text); }
    std::string recordKey() const override {
        return pick(m_now.recordKey, m_saved.get().recordKey,
                    [](const archive::Item& item) { return item.recordKey(); });
    }
    void setRecordKey(std::string key) override { m_now.recordKey = std::move(key); }

    void save() override {
        // The store makes an address item's Subject its display name on saving.
        if (m_saved.get().kind == archive::ItemKind::Address) {
            m_now.subject = displayName();
            if (m_changes != nullptr) {
                m_changes->add(changes());
            }
        }
        if (!m_index) {
            m_index = -(++m_memory.created); // created items are found by their own numbers
        }
        // The remembered entry takes this item's values over instead of a copy of them.
        ItemDelta& entry = m_memory.saved[*m_index];
        if (&entry != &m_saved.get()) {
            entry = std::move(m_saved.get());
            m_saved = entry;
        }
        entry.merge(m_now);
        m_now = ItemDelta{};
    }

    void remove() override {
        if (!m_index || m_deleted) {
            return;
        }
        m_deleted = true;
        const archive::ItemKind kind = m_saved.get().kind;
        m_own = ItemDelta{};
        m_own.kind = kind;
        m_saved = m_own; // the remembered entry goes
        m_memory.saved.erase(*m_index);
        if (*m_index >= 0) {
            ++m_memory.deleted;
        }
    }

private:
    // The value as saved before: by this dry run, else in the archive, else none.
    template <typename T, typename Read>
    T pick(const std::optional<T>& now, const std::optional<T>& saved, Read read) const {
        if (now) {
            return *now;
        }
        return savedValue(saved, read);
    }
    template <typename T, typename Read>
    T savedValue(const std::optional<T>& saved, Read read) const {
        if (saved) {
            return *saved;
        }
        return m_stored ? T(read(*m_stored)) : T{};
    }
    std::optional<std::int16_t> savedPreferredType() const {
        return m_saved.get().preferredType || !m_stored ? m_saved.get().preferredType : m_stored->preferredType();
    }
    std::optional<std::int32_t> savedCategory() const {
        return m_saved.get().category || !m_stored ? m_saved.get().category : m_stored->category();
    }
    core::Value savedProperty(std::size_t index) const {
        if (const core::Value* value = m_saved.get().property(index)) {
            return *value;
        }
        return m_stored ? m_stored->property(static_cast<core::AddressProperty>(index)) : core::Value{};
    }

    // Only what the run set can have changed. Compared as the user reads it: a field never set and
    // one set to empty text look the same.
    std::vector<FieldChange> changes() const {
        std::vector<FieldChange> found;
        if (m_now.displayName) {
            compare(found, "DisplayName",
                    savedValue(m_saved.get().displayName, [](const archive::Item& item) { return item.displayName(); }),
                    *m_now.displayName);
        }
        std::vector<std::pair<std::size_t, const core::Value*>> set;
        for (const auto& [p, value] : m_now.properties) {
            set.emplace_back(p, &value);
        }
        std::sort(set.begin(), set.end());
        for (const auto& [p, value] : set) {
            const auto property = static_cast<core::AddressProperty>(p);
            const core::Value before = m_stored ? m_stored->storedForm(property, savedProperty(p)) : savedProperty(p);
            const core::Value after = m_stored ? m_stored->storedForm(property, *value) : *value;
            if (!(before == after)) {
                compare(found, core::kAddressPropertyNames[p], core::toText(before), core::toText(after));
            }
        }
        if (m_now.preferredType) {
            compare(found, "PreferredType", numberText(savedPreferredType()), numberText(m_now.preferredType));
        }
        if (m_now.category) {
            compare(found, "Category", numberText(savedCategory()), numberText(m_now.category));
        }
        return found;
    }

    ArchiveMemory& m_memory;
    PredictedChanges* m_changes; // none: the changes are not wanted
    std::optional<std::int64_t> m_index;
    std::unique_ptr<archive::Item> m_stored;   // the archive's item; none for an item the run created
    ItemDelta m_own;                           // what earlier saves set on it, as handed out
    std::reference_wrapper<ItemDelta> m_saved; // that, or the remembered entry once this item is saved
    ItemDelta m_now;                           // what the run set since
    bool m_deleted = false;
};

// The real items (none once all were deleted), then those the dry run created, in creation order.
class DryItems : public archive::ItemCollection {
public:
    DryItems(std::shared_ptr<archive::ItemCollection> real, ArchiveMemory& memory, PredictedChanges* changes)
        : m_real(std::move(real)), m_memory(memory), m_changes(changes) {}

    std::int64_t count() const override { return realCount() + m_memory.created; }

    std::unique_ptr<archive::Item> item(std::int64_t index) const override {
        const std::int64_t real = realCount();
        if (index >= real) {
            const std::int64_t created = -(index - real + 1);
            const ItemDelta& saved = m_memory.saved.at(created);
            return std::make_unique<DryItem>(m_memory, m_changes, created, nullptr, saved, saved.kind);
        }
        std::unique_ptr<archive::Item> stored = m_real->item(index);
        const archive::ItemKind kind = stored->kind();
        const auto known = m_memory.saved.find(index);
        return std::make_unique<DryItem>(m_memory, m_changes, index, std::move(stored),
                                         known != m_memory.saved.end() ? known->second : ItemDelta{}, kind);
    }

    std::unique_ptr<archive::Item> newItem(archive::ItemKind kind) override {
        return std::make_unique<DryItem>(m_memory, m_changes, std::nullopt, nullptr, ItemDelta{}, kind);
    }

    std::vector<std::string> subjects() const override {
        return withSaved(allDeleted() ? std::vector<std::string>() : m_real->subjects(), &ItemDelta::subject);
    }

    SubjectsAndKeys subjectsAndRecordKeys() const override {
        SubjectsAndKeys both = allDeleted() ? SubjectsAndKeys{} : m_real->subjectsAndRecordKeys();
        return {withSaved(std::move(both.subjects), &ItemDelta::subject),
                withSaved(std::move(both.recordKeys), &ItemDelta::recordKey)};
    }

private:
    // The archive's texts of one member, in index order, as this dry run would have left them.
    std::vector<std::string> withSaved(std::vector<std::string> texts,
                                       std::optional<std::string> ItemDelta::*member) const {
        for (auto& [index, saved] : m_memory.saved) {
            if (index >= 0 && static_cast<std::size_t>(index) < texts.size() && saved.*member) {
                texts[static_cast<std::size_t>(index)] = *(saved.*member);
            }
        }
        for (std::int64_t k = 1; k <= m_memory.created; ++k) {
            texts.push_back((m_memory.saved.at(-k).*member).value_or(std::string()));
        }
        return texts;
    }

    bool allDeleted() const { return m_memory.deleted > 0 && m_memory.deleted >= m_real->count(); }
    std::int64_t realCount() const { return allDeleted() ? 0 : m_real->count(); }

    std::shared_ptr<archive::ItemCollection> m_real;
    ArchiveMemory& m_memory;
    PredictedChanges* m_changes;
};

class NoLease : public archive::RunLease {};

class DryArchive : public archive::Archive {
public:
    DryArchive(std::unique_ptr<archive::Archive> real, ArchiveMemory& memory, PredictedChanges* changes)
        : m_real(std::move(real)), m_memory(memory), m_changes(changes) {}

    // The archive as it was when the run first read it: the dry run changes nothing in it, and asking
    // the store for every record again would cost a read transaction each time.
    std::shared_ptr<archive::ItemCollection> allItems() override {
        if (!m_realItems) {
            m_realItems = m_real->allItems();
        }
        return std::make_shared<DryItems>(m_realItems, m_memory, m_changes);
    }
    std::unique_ptr<archive::RunLease> lockForRun(const std::function<bool()>&) override {
        return std::make_unique<NoLease>();
    }
    std::int32_t heldCategories() const override { return m_real->heldCategories(); }

private:
    std::unique_ptr<archive::Archive> m_real;
    std::shared_ptr<archive::ItemCollection> m_realItems;
    ArchiveMemory& m_memory;
    PredictedChanges* m_changes;
};

// One memory per archive path for the whole dry run: the run opens two sessions and reads the archive
// again for every record.
struct DryState {
    std::map<std::string, ArchiveMemory> archives;
    ArchiveMemory special;
};

// A session of the run. Every session reads through the one reading session of the dry run, so the subjects
// read first and the items fetched by their indexes later come from the same state of the archive.
class DrySession : public archive::Session {
public:
    DrySession(archive::Session& reading, DryState& state, PredictedChanges* changes)
        : m_reading(reading), m_state(state), m_changes(changes) {}

    std::unique_ptr<archive::Archive> openArchive(const std::string& path) override {
        return std::make_unique<DryArchive>(m_reading.openArchive(path), m_state.archives[path], m_changes);
    }
    std::unique_ptr<archive::Archive> logArchive() override {
        return std::make_unique<DryArchive>(m_reading.logArchive(), m_state.special, m_changes);
    }
    std::string davidRoot() const override { return m_reading.davidRoot(); }
    std::string user() const override { return m_reading.user(); }
    // Nothing is written; the reading session says here whether what it read was one state.
    void commit() override { m_reading.commit(); }
    // The reading session stays until the dry run ends: the run's next session reads the same state.
    void close() override {}

private:
    archive::Session& m_reading;
    DryState& m_state;
    PredictedChanges* m_changes;
};

class DryApi : public archive::Server {
public:
    DryApi(archive::Server& real, PredictedChanges* changes) : m_real(real), m_changes(changes) {}
    DryApi(const DryApi&) = delete;
    DryApi& operator=(const DryApi&) = delete;
    ~DryApi() override {
        if (m_reading) {
            try {
                m_reading->close();
            } catch (const std::exception& error) {
                // Only read: nothing is lost, and the run's own outcome has been reported by now.
                std::cerr << "korvex: " << error.what() << '\n';
            }
        }
    }

    std::string description() const override { return m_real.description(); }
    // Every session of the dry run reads, whatever access it asks for.
    std::unique_ptr<archive::Session> open(archive::Access /*access*/) override {
        if (!m_reading) {
            m_reading = m_real.open(archive::Access::ReadSnapshot);
        }
        return std::make_unique<DrySession>(*m_reading, m_state, m_changes);
    }
    void checkAddress(const std::string& address) const override { m_real.checkAddress(address); }
    std::string shownAddress(const std::string& address) const override { return m_real.shownAddress(address); }

private:
    archive::Server& m_real;
    PredictedChanges* m_changes;
    DryState m_state;
    std::unique_ptr<archive::Session> m_reading; // one for the whole dry run
};

} // namespace

std::unique_ptr<archive::Server> writingNothing(archive::Server& server, PredictedChanges* changes) {
    return std::make_unique<DryApi>(server, changes);
}

} // namespace korvex::transfer
