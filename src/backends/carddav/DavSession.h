#pragma once

#include "archive/Access.h"
#include "archive/Session.h"
#include "backends/carddav/CardDavOptions.h"
#include "backends/carddav/DavCollection.h"
#include "backends/carddav/http/CardDavClient.h"

#include <map>
#include <memory>
#include <string>

namespace korvex::carddav {

// The address books one session uses, over one set of connections.
class DavSession : public archive::Session {
public:
    DavSession(CardDavOptions options, archive::Access access);

    std::unique_ptr<archive::Archive> openArchive(const std::string& url) override;
    // The log stays in the local store: an address book keeps no run log.
    std::unique_ptr<archive::Archive> logArchive() override { return nullptr; }
    std::string davidRoot() const override { return m_options.journalFolder().parent_path().string(); }
    std::string user() const override { return {}; }
    // Confirms every write of every address book; throws core::Error naming what the server did not take.
    void commit() override;
    void close() override { commit(); }

private:
    carddav::CardDavClient& client();

    CardDavOptions m_options;
    bool m_writable;
    std::unique_ptr<carddav::CardDavClient> m_client;
    std::map<std::string, std::shared_ptr<DavCollection>> m_collections;
    std::shared_ptr<CardJournal> m_journal;
};

} // namespace korvex::carddav
