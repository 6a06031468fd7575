/*
 * Splits one logon between a CardDAV session and a local archive session: collection URLs go to
 * the CardDAV side, and every other path, special archives, root and user go to the local side;
 * commit and logoff reach the CardDAV side first.
 */
#include "destination/RoutingSession.h"

#include "carddav/Url.h"
#include "core/Error.h"

namespace korvex::destination {

RoutingSession::RoutingSession(std::unique_ptr<david::ArchiveSession> local, bool writable,
                               core::EnvironmentLookup environment)
    : m_local(std::move(local)), m_dav(m_local->DavidRoot(), writable, std::move(environment)) {}

std::unique_ptr<david::Archive> RoutingSession::GetArchive(const std::string& path) {
    if (carddav::isCollectionUrl(path)) {
        return m_dav.archive(path);
    }
    return m_local->GetArchive(path);
}

std::unique_ptr<david::Archive> RoutingSession::GetSpecialArchive(std::int32_t which) {
    return m_local->GetSpecialArchive(which);
}

void RoutingSession::Commit() {
    m_dav.commit();
    m_local->Commit();
}

void RoutingSession::Logoff() {
    try {
        m_dav.commit();
    } catch (const core::Error& davFailure) {
        // The local store is logged off even when the CardDAV commit failed; if that logoff
        // succeeds, the CardDAV error is rethrown unchanged.
        try {
            m_local->Logoff();
        } catch (const core::Error& localFailure) {
            // Both are news to the caller: the cards the server did not take, and the local store's loss.
            throw core::Error(davFailure.number(), davFailure.detail() + "; " + localFailure.detail());
        }
        throw;
    }
    m_local->Logoff();
}

} // namespace korvex::destination
