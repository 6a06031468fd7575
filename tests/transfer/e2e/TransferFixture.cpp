#include "TransferFixture.h"

#include "backends/local/ArchiveFile.h"
#include "backends/local/DavidRoot.h"

namespace korvex::transfer::testing {

namespace {

// Creates the root, the archive folder named kArchive, and the archive file inside that folder.
std::filesystem::path makeRoot(const std::filesystem::path& folder) {
    const std::filesystem::path root = localstore::createDavidRoot(folder / "david");
    const auto archive = root / ArchiveFixture::kArchive;
    std::filesystem::create_directories(archive);
    // The archive file goes into the folder just made, under the name the local backend expects.
    localstore::createArchiveFile(archive / localstore::kArchiveFileName);
    return root;
}

// Only the root is set; every other store option keeps its default.
localstore::StoreOptions optionsFor(const std::filesystem::path& root) {
    localstore::StoreOptions options;
    options.root = root;
    return options;
}

} // namespace

// m_folder is used here, so it must be declared before m_root, and m_root before m_api, because
// members initialise in declaration order.
ArchiveFixture::ArchiveFixture() : m_root(makeRoot(m_folder.path())), m_api(optionsFor(m_root)) {}

void ArchiveFixture::addItems(const std::vector<std::string>& displayNames) {
    auto session = m_api.open(archive::Access::Write);
    auto items = session->openArchive(kArchive)->allItems();
    for (const auto& name : displayNames) {
        auto item = items->newItem(archive::ItemKind::Address);
        item->setDisplayName(name);
        // Every seeded item gets City "Alt" and Title "Dr.", so a later transfer shows whether it
        // kept or cleared them.
        item->setProperty(core::AddressProperty::City, core::Value("Alt"));
        item->setProperty(core::AddressProperty::Title, core::Value("Dr."));
        item->save();
    }
    session->close();
}

std::vector<ItemView> ArchiveFixture::items(const std::string& archive) {
    // Opens a write session even though it only reads, and closes it before returning the views.
    auto session = m_api.open(archive::Access::Write);
    auto items = session->openArchive(archive)->allItems();
    std::vector<ItemView> views;
    // Items are read by index from 0 to count - 1, so the views follow the archive's item order.
    for (std::int64_t i = 0; i < items->count(); ++i) {
        auto item = items->item(i);
        views.push_back({item->subject(), item->displayName(), item->property(core::AddressProperty::City),
                         item->property(core::AddressProperty::Title), item->property(core::AddressProperty::Birthday),
                         item->category(), item->preferredType()});
    }
    session->close();
    return views;
}

std::vector<std::string> ArchiveFixture::ticTexts() {
    auto session = m_api.open(archive::Access::Write);
    auto items = session->logArchive()->allItems();
    std::vector<std::string> texts;
    for (std::int64_t i = 0; i < items->count(); ++i) {
        auto item = items->item(i);
        // Each log entry reads as its subject and its plain text joined by "|".
        texts.push_back(item->subject() + "|" + item->plainText());
    }
    session->close();
    return texts;
}

} // namespace korvex::transfer::testing
