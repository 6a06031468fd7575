#include "davbackend/DavSession.h"

#include "categories/CategoryCatalogue.h"
#include "davbackend/DavArchive.h"

namespace korvex::davbackend {

// Beside the TIC: the address books' runs are undone from the same David root that logs them.
DavSession::DavSession(std::string davidRoot, bool writable, core::EnvironmentLookup environment)
    : m_davidRoot(std::move(davidRoot)), m_writable(writable), m_environment(std::move(environment)),
      m_journal(std::make_shared<CardJournal>(std::filesystem::path(m_davidRoot) / "JOURNAL" / "carddav.db")) {}

carddav::CardDavClient& DavSession::client() {
    if (!m_client) {
        m_client =
            std::make_unique<carddav::CardDavClient>(carddav::ConnectionSettings::fromEnvironment(m_environment));
    }
    return *m_client;
}

std::unique_ptr<david::Archive> DavSession::archive(const std::string& url) {
    auto& collection = m_collections[url];
    if (!collection) {
        const auto catalogue = categories::readCategoryCatalogue(categories::catalogueFilePath(m_davidRoot));
        collection = std::make_shared<DavCollection>(client(), url, catalogue.names, m_writable);
    }
    return std::make_unique<DavArchive>(collection, m_journal, m_environment);
}

void DavSession::commit() {
    for (auto& [url, collection] : m_collections) {
        collection->commit();
    }
}

} // namespace korvex::davbackend
