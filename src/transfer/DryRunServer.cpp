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
    david::ItemKind kind = david::ItemKind::Address;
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
class DryItem : public david::Item {
public:
    DryItem(ArchiveMemory& memory, PredictedChanges* changes, std::optional<std::int64_t> index,
            std::unique_ptr<david::Item> stored, ItemDelta saved, david::ItemKind kind)
        : m_memory(memory), m_changes(changes), m_index(index), m_stored(std::move(stored)), m_own(std::move(saved)),
          m_saved(m_own) {
        m_own.kind = kind;
    }

    david::ItemKind Kind() const override { return m_saved.get().kind; }
    std::string Subject() const override {
        return pick(m_now.subject, m_saved.get().subject, [](const david::Item& item) { return item.Subject(); });
    }
    void SetSubject(std::string subject) override { m_now.subject = std::move(subject); }
    std::string DisplayName() const override {
        return pick(m_now.displayName, m_saved.get().displayName,
                    [](const david::Item& item) { return item.DisplayName(); });
    }
    void SetDisplayName(std::string displayName) override { m_now.displayName = std::move(displayName); }
    core::Value Property(core::AddressProperty property) const override {
        const auto index = static_cast<std::size_t>(property);
        if (const core::Value* value = m_now.property(index)) {
            return *value;
        }
        return savedProperty(index);
    }
    void SetProperty(core::AddressProperty property, core::Value value) override {
        m_now.setProperty(static_cast<std::size_t>(property), std::move(value));
    }
    std::optional<std::int16_t> PreferredType() const override {
        return m_now.preferredType ? m_now.preferredType : savedPreferredType();
    }
    void SetPreferredType(std::int16_t code) override { m_now.preferredType = code; }
    std::optional<std::int32_t> Category() const override { return m_now.category ? m_now.category : savedCategory(); }
    void SetCategory(std::int32_t mask) override { m_now.category = mask; }
    std::string PlainText() const override {
        return pick(m_now.plainText, m_saved.get().plainText, [](const david::Item& item) { return item.PlainText(); });
    }
    void SetPlainText(std::string text) override { m_now.plainText = std::move(text); }
    std::string RecordKey() const override {
        return pick(m_now.recordKey, m_saved.get().recordKey, [](const david::Item& item) { return item.RecordKey(); });
    }
    void SetRecordKey(std::string key) override { m_now.recordKey = std::move(key); }

    void Save() override {
        // The store makes an address item's Subject its display name on saving.
        if (m_saved.get().kind == david::ItemKind::Address) {
            m_now.subject = DisplayName();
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

    void Delete() override {
        if (!m_index || m_deleted) {
            return;
        }
        m_deleted = true;
        const david::ItemKind kind = m_saved.get().kind;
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
        return m_saved.get().preferredType || !m_stored ? m_saved.get().preferredType : m_stored->PreferredType();
    }
    std::optional<std::int32_t> savedCategory() const {
        return m_saved.get().category || !m_stored ? m_saved.get().category : m_stored->Category();
    }
    core::Value savedProperty(std::size_t index) const {
        if (const core::Value* value = m_saved.get().property(index)) {
            return *value;
        }
        return m_stored ? m_stored->Property(static_cast<core::AddressProperty>(index)) : core::Value{};
    }

    // Only what the run set can have changed. Compared as the user reads it: a field never set and
    // one set to empty text look the same.
    std::vector<FieldChange> changes() const {
        std::vector<FieldChange> found;
        if (m_now.displayName) {
            compare(found, "DisplayName",
                    savedValue(m_saved.get().displayName, [](const david::Item& item) { return item.DisplayName(); }),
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
    std::unique_ptr<david::Item> m_stored;     // the archive's item; none for an item the run created
    ItemDelta m_own;                           // what earlier saves set on it, as handed out
    std::reference_wrapper<ItemDelta> m_saved; // that, or the remembered entry once this item is saved
    ItemDelta m_now;                           // what the run set since
    bool m_deleted = false;
};

// The real items (none once all were deleted), then those the dry run created, in creation order.
class DryItems : public david::ItemCollection {
public:
    DryItems(std::shared_ptr<david::ItemCollection> real, ArchiveMemory& memory, PredictedChanges* changes)
        : m_real(std::move(real)), m_memory(memory), m_changes(changes) {}

    std::int64_t Count() const override { return realCount() + m_memory.created; }

    std::unique_ptr<david::Item> item(std::int64_t index) const override {
        const std::int64_t real = realCount();
        if (index >= real) {
            const std::int64_t created = -(index - real + 1);
            const ItemDelta& saved = m_memory.saved.at(created);
            return std::make_unique<DryItem>(m_memory, m_changes, created, nullptr, saved, saved.kind);
        }
        std::unique_ptr<david::Item> stored = m_real->item(index);
        const david::ItemKind kind = stored->Kind();
        const auto known = m_memory.saved.find(index);
        return std::make_unique<DryItem>(m_memory, m_changes, index, std::move(stored),
                                         known != m_memory.saved.end() ? known->second : ItemDelta{}, kind);
    }

    std::unique_ptr<david::Item> NewItem(david::ItemKind kind) override {
        return std::make_unique<DryItem>(m_memory, m_changes, std::nullopt, nullptr, ItemDelta{}, kind);
    }

    std::vector<std::string> Subjects() const override {
        return withSaved(allDeleted() ? std::vector<std::string>() : m_real->Subjects(), &ItemDelta::subject);
    }

    SubjectsAndKeys SubjectsAndRecordKeys() const override {
        SubjectsAndKeys both = allDeleted() ? SubjectsAndKeys{} : m_real->SubjectsAndRecordKeys();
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

    bool allDeleted() const { return m_memory.deleted > 0 && m_memory.deleted >= m_real->Count(); }
    std::int64_t realCount() const { return allDeleted() ? 0 : m_real->Count(); }

    std::shared_ptr<david::ItemCollection> m_real;
    ArchiveMemory& m_memory;
    PredictedChanges* m_changes;
};

class NoLease : public david::RunLease {};

class DryArchive : public david::Archive {
public:
    DryArchive(std::unique_ptr<david::Archive> real, ArchiveMemory& memory, PredictedChanges* changes)
        : m_real(std::move(real)), m_memory(memory), m_changes(changes) {}

    // The archive as it was when the run first read it: the dry run changes nothing in it, and asking
    // the store for every record again would cost a read transaction each time.
    std::shared_ptr<david::ItemCollection> AllItems() override {
        if (!m_realItems) {
            m_realItems = m_real->AllItems();
        }
        return std::make_shared<DryItems>(m_realItems, m_memory, m_changes);
    }
    std::unique_ptr<david::RunLease> LockForRun(const std::function<bool()>&) override {
        return std::make_unique<NoLease>();
    }
    std::int32_t heldCategories() const override { return m_real->heldCategories(); }

private:
    std::unique_ptr<david::Archive> m_real;
    std::shared_ptr<david::ItemCollection> m_realItems;
    ArchiveMemory& m_memory;
    PredictedChanges* m_changes;
};

// One memory per archive path for the whole dry run: the run logs on twice and reads the archive
// again for every record.
struct DryState {
    std::map<std::string, ArchiveMemory> archives;
    ArchiveMemory special;
};

// A logon of the run. Every logon reads through the one reading session of the dry run, so the Subjects
// read first and the items fetched by their indexes later come from the same state of the archive.
class DrySession : public david::ArchiveSession {
public:
    DrySession(david::ArchiveSession& reading, DryState& state, PredictedChanges* changes)
        : m_reading(reading), m_state(state), m_changes(changes) {}

    std::unique_ptr<david::Archive> GetArchive(const std::string& path) override {
        return std::make_unique<DryArchive>(m_reading.GetArchive(path), m_state.archives[path], m_changes);
    }
    std::unique_ptr<david::Archive> GetSpecialArchive(std::int32_t which) override {
        return std::make_unique<DryArchive>(m_reading.GetSpecialArchive(which), m_state.special, m_changes);
    }
    std::string DavidRoot() const override { return m_reading.DavidRoot(); }
    std::string User() const override { return m_reading.User(); }
    // Nothing is written; the reading session says here whether what it read was one state.
    void Commit() override { m_reading.Commit(); }
    // The reading session stays until the dry run ends: the run's next logon reads the same state.
    void Logoff() override {}

private:
    david::ArchiveSession& m_reading;
    DryState& m_state;
    PredictedChanges* m_changes;
};

class DryApi : public david::DavidApi {
public:
    DryApi(david::DavidApi& real, PredictedChanges* changes) : m_real(real), m_changes(changes) {}
    DryApi(const DryApi&) = delete;
    DryApi& operator=(const DryApi&) = delete;
    ~DryApi() override {
        if (m_reading) {
            try {
                m_reading->Logoff();
            } catch (const std::exception& error) {
                // Only read: nothing is lost, and the run's own outcome has been reported by now.
                std::cerr << "korvex: " << error.what() << '\n';
            }
        }
    }

    void SetLoginOptions(std::int32_t options) override { m_real.SetLoginOptions(options); }
    std::unique_ptr<david::ArchiveSession> Logon(const std::string& server, const std::string& user,
                                                 const std::string& password, const std::string& arg4,
                                                 const std::string& arg5, const std::string& auth) override {
        return LogonToRead(server, user, password, arg4, arg5, auth);
    }
    std::string Description() const override { return m_real.Description(); }
    std::unique_ptr<david::ArchiveSession> LogonToRead(const std::string& server, const std::string& user,
                                                       const std::string& password, const std::string& arg4,
                                                       const std::string& arg5, const std::string& auth) override {
        if (!m_reading) {
            m_reading = m_real.LogonToRead(server, user, password, arg4, arg5, auth);
        }
        return std::make_unique<DrySession>(*m_reading, m_state, m_changes);
    }

private:
    david::DavidApi& m_real;
    PredictedChanges* m_changes;
    DryState m_state;
    std::unique_ptr<david::ArchiveSession> m_reading; // one for the whole dry run
};

} // namespace

std::unique_ptr<david::DavidApi> writingNothing(david::DavidApi& server, PredictedChanges* changes) {
    return std::make_unique<DryApi>(server, changes);
}

} // namespace korvex::transfer
