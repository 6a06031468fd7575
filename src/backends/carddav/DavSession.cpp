/*
 * Opens the address books of one session over a single CardDAV client made on first use. Every
 * archive opened on the same URL shares one DavCollection, and all of them are committed together.
 */
#include "backends/carddav/DavSession.h"

#include "backends/carddav/DavArchive.h"

namespace korvex::carddav {

DavSession::DavSession(CardDavOptions options, archive::Access access)
    : m_options(std::move(options)), m_writable(access == archive::Access::Write),
      m_journal(std::make_shared<CardJournal>(m_options.journalFolder() / "carddav.db")) {}

carddav::CardDavClient& DavSession::client() {
    if (!m_client) {
        m_client = std::make_unique<carddav::CardDavClient>(
            carddav::ConnectionSettings::fromEnvironment(m_options.environment));
    }
    return *m_client;
}

std::unique_ptr<archive::Archive> DavSession::openArchive(const std::string& url) {
    // operator[] inserts an empty pointer for a new URL, so a URL opened twice shares one
    // collection and its queued writes.
    auto& collection = m_collections[url];
    if (!collection) {
        collection = std::make_shared<DavCollection>(client(), url, m_options.categoryNames(), m_writable);
    }
    return std::make_unique<DavArchive>(collection, m_journal, m_options.environment);
}

void DavSession::commit() {
    for (auto& [url, collection] : m_collections) {
        collection->commit();
    }
}

} // namespace korvex::carddav
