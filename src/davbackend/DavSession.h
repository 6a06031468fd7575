#pragma once

#include "carddav/CardDavClient.h"
#include "core/Environment.h"
#include "davbackend/DavCollection.h"
#include "david/DavidServer.h"

#include <map>
#include <memory>
#include <string>

namespace korvex::davbackend {

// The address books one logon uses, over one set of connections. The category names come from the
// catalogue under the David root, which stays local.
class DavSession {
public:
    DavSession(std::string davidRoot, bool writable, core::EnvironmentLookup environment);

    std::unique_ptr<david::Archive> archive(const std::string& url);
    // Confirms every write of every address book; throws core::Error naming what the server did not take.
    void commit();

private:
    carddav::CardDavClient& client();

    std::string m_davidRoot;
    bool m_writable;
    core::EnvironmentLookup m_environment;
    std::unique_ptr<carddav::CardDavClient> m_client;
    std::map<std::string, std::shared_ptr<DavCollection>> m_collections;
    std::shared_ptr<CardJournal> m_journal;
};

} // namespace korvex::davbackend
