#include "TransferFixture.h"

#include "localstore/ArchiveFile.h"
#include "localstore/DavidRoot.h"

namespace korvex::transfer::testing {

namespace {

std::filesystem::path makeRoot(const std::filesystem::path& folder) {
    const std::filesystem::path root = localstore::createDavidRoot(folder / "david");
    const auto archive = root / ArchiveFixture::kArchive;
    std::filesystem::create_directories(archive);
    localstore::createArchiveFile(archive / localstore::kArchiveFileName);
    return root;
}

localstore::StoreOptions optionsFor(const std::filesystem::path& root) {
    localstore::StoreOptions options;
    options.root = root;
    return options;
}

} // namespace

ArchiveFixture::ArchiveFixture() : m_root(makeRoot(m_folder.path())), m_api(optionsFor(m_root)) {}

void ArchiveFixture::addItems(const std::vector<std::string>& displayNames) {
    auto session = david::logon(m_api);
    auto items = session->GetArchive(kArchive)->AllItems();
    for (const auto& name : displayNames) {
        auto item = items->NewItem(david::ItemKind::Address);
        item->SetDisplayName(name);
        item->SetProperty(core::AddressProperty::City, core::Value("Alt"));
        item->SetProperty(core::AddressProperty::Title, core::Value("Dr."));
        item->Save();
    }
    session->Logoff();
}

std::vector<ItemView> ArchiveFixture::items(const std::string& archive) {
    auto session = david::logon(m_api);
    auto items = session->GetArchive(archive)->AllItems();
    std::vector<ItemView> views;
    for (std::int64_t i = 0; i < items->Count(); ++i) {
        auto item = items->item(i);
        views.push_back({item->Subject(), item->DisplayName(), item->Property(core::AddressProperty::City),
                         item->Property(core::AddressProperty::Title), item->Property(core::AddressProperty::Birthday),
                         item->Category(), item->PreferredType()});
    }
    session->Logoff();
    return views;
}

std::vector<std::string> ArchiveFixture::ticTexts() {
    auto session = david::logon(m_api);
    auto items = session->GetSpecialArchive(david::kTicArchive)->AllItems();
    std::vector<std::string> texts;
    for (std::int64_t i = 0; i < items->Count(); ++i) {
        auto item = items->item(i);
        texts.push_back(item->Subject() + "|" + item->PlainText());
    }
    session->Logoff();
    return texts;
}

} // namespace korvex::transfer::testing
