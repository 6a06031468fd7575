#pragma once

#include "davbackend/DavSession.h"
#include "david/DavidServer.h"

#include <memory>

namespace korvex::destination {

// A logon that sends each archive to its backend: an address-book URL to the CardDAV server, every
// other path (and the TIC with its log) to the local store, which also keeps the David root.
class RoutingSession : public david::ArchiveSession {
public:
    RoutingSession(std::unique_ptr<david::ArchiveSession> local, bool writable, core::EnvironmentLookup environment);

    std::unique_ptr<david::Archive> GetArchive(const std::string& path) override;
    std::unique_ptr<david::Archive> GetSpecialArchive(std::int32_t which) override;
    std::string DavidRoot() const override { return m_local->DavidRoot(); }
    std::string User() const override { return m_local->User(); }
    void Commit() override;
    void Logoff() override;

private:
    std::unique_ptr<david::ArchiveSession> m_local;
    davbackend::DavSession m_dav;
};

} // namespace korvex::destination
