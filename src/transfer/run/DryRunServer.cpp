/*
 * Wraps a real server so a run can go through it while nothing is written. Reads pass to the real
 * session and archives, but saves and deletes go into an ArchiveMemory per archive path, which
 * DryState keeps for the whole run. DryApi hands out DrySession, which hands out DryArchive, whose
 * DryItems merges the real items with remembered ones and numbers created items after the real
 * ones. Each save of an address item reports its field differences to PredictedChanges. For an
 * item that already existed the comparison is against its values when read or last saved; for a
 * new item it is against empty values. Locking for a run returns a lease that holds no lock.
 */
#include "transfer/run/DryRunServer.h"

#include "core/AddressField.h"
#include "core/ValueText.h"

#include <map>
#include <optional>
#include <set>

namespace korvex::transfer {

namespace {

// An item's values as the dry run knows them.
struct ItemValues {
    ItemKind kind = ItemKind::Address;
    std::string subject;
    std::string displayName;
    std::array<core::Value, core::kAddressPropertyCount> properties{};
    std::optional<std::int16_t> preferredType;
    std::optional<std::int32_t> category;
    std::string plainText;

    // Copies every property of the real item once, so later reads and edits of the dry item work
    // only on this copy.
    static ItemValues of(const Item& item) {
        ItemValues values;
        values.kind = item.Kind();
        values.subject = item.Subject();
        values.displayName = item.DisplayName();
        for (std::size_t p = 0; p < values.properties.size(); ++p) {
            values.properties[p] = item.Property(static_cast<core::AddressProperty>(p));
        }
        values.preferredType = item.PreferredType();
        values.category = item.Category();
        values.plainText = item.PlainText();
        return values;
    }
};

// An absent number becomes empty text; 5 becomes "5".
template <typename Number>
std::string numberText(const std::optional<Number>& number) {
    return number ? std::to_string(*number) : std::string();
}

// Records a change under the given field name only when the two texts differ.
void compare(std::vector<FieldChange>& changes, std::string_view field, std::string before, std::string after) {
    if (before != after) {
        changes.push_back({std::string(field), std::move(before), std::move(after)});
    }
}

// Without an earlier item every field is compared with a default-constructed ItemValues. Subject,
// PlainText and kind are never compared.
std::vector<FieldChange> changesBetween(const ItemValues* before, const ItemValues& after) {
    static const ItemValues kNone{};
    const ItemValues& old = before != nullptr ? *before : kNone;
    std::vector<FieldChange> changes;
    compare(changes, "DisplayName", old.displayName, after.displayName);
    // Compared as the user reads them: a field never set and one set to empty text look the same.
    for (std::size_t p = 0; p < after.properties.size(); ++p) {
        compare(changes, core::kAddressPropertyNames[p], core::toText(old.properties[p]),
                core::toText(after.properties[p]));
    }
    compare(changes, "PreferredType", numberText(old.preferredType), numberText(after.preferredType));
    compare(changes, "Category", numberText(old.category), numberText(after.category));
    return changes;
}

// What the dry run remembers of one archive: the items it created (after the real ones), the values
// it would have saved, and the items it would have deleted.
struct ArchiveMemory {
    // Keyed by item index: real items by their own index from 0, created items by -1, -2, ... in
    // creation order.
    std::map<std::int64_t, ItemValues> saved;
    std::int64_t created = 0;
    std::set<std::int64_t> deleted; // real items; TransferMode 1 deletes them all before the first record
};

class DryItem : public Item {
public:
    DryItem(ArchiveMemory& memory, PredictedChanges& changes, std::optional<std::int64_t> index, ItemValues values,
            bool existed)
        : m_memory(memory), m_changes(changes), m_index(index), m_values(std::move(values)), m_before(m_values),
          m_existed(existed) {}

    ItemKind Kind() const override { return m_values.kind; }
    std::string Subject() const override { return m_values.subject; }
    void SetSubject(std::string subject) override { m_values.subject = std::move(subject); }
    std::string DisplayName() const override { return m_values.displayName; }
    void SetDisplayName(std::string displayName) override { m_values.displayName = std::move(displayName); }
    core::Value Property(core::AddressProperty property) const override {
        return m_values.properties[static_cast<std::size_t>(property)];
    }
    void SetProperty(core::AddressProperty property, core::Value value) override {
        m_values.properties[static_cast<std::size_t>(property)] = std::move(value);
    }
    std::optional<std::int16_t> PreferredType() const override { return m_values.preferredType; }
    void SetPreferredType(std::int16_t code) override { m_values.preferredType = code; }
    std::optional<std::int32_t> Category() const override { return m_values.category; }
    void SetCategory(std::int32_t mask) override { m_values.category = mask; }
    std::string PlainText() const override { return m_values.plainText; }
    void SetPlainText(std::string text) override { m_values.plainText = std::move(text); }

    // The comparison base is the last saved state when the item existed, otherwise empty values;
    // only address items report changes.
    void Save() override {
        // The store makes an address item's Subject its display name on saving.
        if (m_values.kind == ItemKind::Address) {
            m_values.subject = m_values.displayName;
            m_changes.add(changesBetween(m_existed ? &m_before : nullptr, m_values));
        }
        if (!m_index) {
            // The first created item gets -1, the second -2.
            m_index = -(++m_memory.created); // created items are found by their own numbers
        }
        m_memory.saved[*m_index] = m_values;
        // Later saves of the same object report only what changed since this save.
        m_before = m_values;
        m_existed = true;
    }

    // An unsaved new item has no index and leaves nothing to remove. A created item (negative
    // index) is only dropped from saved, while a real one is also recorded in deleted.
    void Delete() override {
        if (m_index) {
            m_memory.saved.erase(*m_index);
            if (*m_index >= 0) {
                m_memory.deleted.insert(*m_index);
            }
        }
    }

    std::optional<std::int64_t> index() const { return m_index; }

private:
    ArchiveMemory& m_memory;
    PredictedChanges& m_changes;
    std::optional<std::int64_t> m_index;
    ItemValues m_values;
    ItemValues m_before;
    bool m_existed;
};

// The real items (none once all were deleted), then those the dry run created, in creation order.
class DryItems : public ItemCollection {
public:
    DryItems(std::shared_ptr<ItemCollection> real, ArchiveMemory& memory, PredictedChanges& changes)
        : m_real(std::move(real)), m_memory(memory), m_changes(changes) {}

    // Created items are counted after the real ones; once allDeleted holds, only the created ones
    // count.
    std::int64_t Count() const override { return realCount() + m_memory.created; }

    std::unique_ptr<Item> item(std::int64_t index) const override {
        const std::int64_t real = realCount();
        if (index >= real) {
            // Index real maps to -1 and real + 1 to -2, matching the numbers Save gave in creation
            // order. With 10 real items, index 11 is created item -2.
            const std::int64_t created = -(index - real + 1);
            return std::make_unique<DryItem>(m_memory, m_changes, created, m_memory.saved.at(created), true);
        }
        // A real item saved earlier in this run is read from memory, so the run sees its own
        // unwritten edits.
        if (const auto known = m_memory.saved.find(index); known != m_memory.saved.end()) {
            return std::make_unique<DryItem>(m_memory, m_changes, index, known->second, true);
        }
        return std::make_unique<DryItem>(m_memory, m_changes, index, ItemValues::of(*m_real->item(index)), true);
    }

    // A new item has no index until its first Save.
    std::unique_ptr<Item> NewItem(ItemKind kind) override {
        ItemValues values;
        values.kind = kind;
        return std::make_unique<DryItem>(m_memory, m_changes, std::nullopt, std::move(values), false);
    }

    // Starts from the real Subjects and replaces those of real items saved in this run. It then
    // appends each created item's Subject in creation order, so positions match the indices item()
    // uses.
    std::vector<std::string> Subjects() const override {
        std::vector<std::string> subjects = allDeleted() ? std::vector<std::string>() : m_real->Subjects();
        for (auto& [index, values] : m_memory.saved) {
            if (index >= 0 && static_cast<std::size_t>(index) < subjects.size()) {
                subjects[static_cast<std::size_t>(index)] = values.subject;
            }
        }
        for (std::int64_t k = 1; k <= m_memory.created; ++k) {
            subjects.push_back(m_memory.saved.at(-k).subject);
        }
        return subjects;
    }

private:
    // Deletion counts as total only when at least as many real items were deleted as exist.
    // Deleting some of them leaves every real index in place.
    bool allDeleted() const {
        return !m_memory.deleted.empty() && static_cast<std::int64_t>(m_memory.deleted.size()) >= m_real->Count();
    }
    std::int64_t realCount() const { return allDeleted() ? 0 : m_real->Count(); }

    std::shared_ptr<ItemCollection> m_real;
    ArchiveMemory& m_memory;
    PredictedChanges& m_changes;
};

class NoLease : public RunLease {};

class DryArchive : public Archive {
public:
    DryArchive(std::unique_ptr<Archive> real, ArchiveMemory& memory, PredictedChanges& changes)
        : m_real(std::move(real)), m_memory(memory), m_changes(changes) {}

    std::shared_ptr<ItemCollection> AllItems() override {
        return std::make_shared<DryItems>(m_real->AllItems(), m_memory, m_changes);
    }
    // Takes no lock and never calls the waiting callback.
    std::unique_ptr<RunLease> LockForRun(const std::function<bool()>&) override { return std::make_unique<NoLease>(); }

private:
    std::unique_ptr<Archive> m_real;
    ArchiveMemory& m_memory;
    PredictedChanges& m_changes;
};

// One memory per archive path for the whole dry run: the run logs on twice and reads the archive
// again for every record.
struct DryState {
    // Keyed by the path text as given, so two spellings of one path get separate memories.
    std::map<std::string, ArchiveMemory> archives;
    // One memory shared by every special archive, whatever its number.
    ArchiveMemory special;
};

class DrySession : public ArchiveSession {
public:
    DrySession(std::unique_ptr<ArchiveSession> real, DryState& state, PredictedChanges& changes)
        : m_real(std::move(real)), m_state(state), m_changes(changes) {}

    std::unique_ptr<Archive> GetArchive(const std::string& path) override {
        // operator[] creates the memory on first use and returns the same one each time the run
        // opens that path again.
        return std::make_unique<DryArchive>(m_real->GetArchive(path), m_state.archives[path], m_changes);
    }
    std::unique_ptr<Archive> GetSpecialArchive(std::int32_t which) override {
        return std::make_unique<DryArchive>(m_real->GetSpecialArchive(which), m_state.special, m_changes);
    }
    std::string DavidRoot() const override { return m_real->DavidRoot(); }
    std::string User() const override { return m_real->User(); }
    void Logoff() override { m_real->Logoff(); }

private:
    std::unique_ptr<ArchiveSession> m_real;
    DryState& m_state;
    PredictedChanges& m_changes;
};

class DryApi : public DavidApi {
public:
    DryApi(DavidApi& real, PredictedChanges& changes) : m_real(real), m_changes(changes) {}

    void SetLoginOptions(std::int32_t options) override { m_real.SetLoginOptions(options); }
    std::unique_ptr<ArchiveSession> Logon(const std::string& server, const std::string& user,
                                          const std::string& password, const std::string& arg4, const std::string& arg5,
                                          const std::string& auth) override {
        // Every logon gets a session over the same DryState, so a second logon sees what the first
        // session remembered.
        return std::make_unique<DrySession>(m_real.Logon(server, user, password, arg4, arg5, auth), m_state, m_changes);
    }
    std::string Description() const override { return m_real.Description(); }

private:
    DavidApi& m_real;
    PredictedChanges& m_changes;
    DryState m_state;
};

} // namespace

// The returned object keeps references to server and changes, so both must outlive it.
std::unique_ptr<DavidApi> writingNothing(DavidApi& server, PredictedChanges& changes) {
    return std::make_unique<DryApi>(server, changes);
}

} // namespace korvex::transfer
