/*
 * Runs one archive session across an ordered list of backends: chooseBackend picks the first
 * backend that serves an address, and sessionOf opens that backend's own session the first time it
 * is needed, recording the opening order in m_opened. The backend that keeps the run log is found
 * and opened in the constructor, and its session answers the log archive, David root and user
 * queries. Commit and close walk the opened sessions in reverse opening order, so the log keeper,
 * opened first, is handled last.
 */
#include "destination/DestinationSession.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <algorithm>

namespace korvex::destination {

// Order decides: when two backends serve the same address, the earlier one wins.
std::size_t chooseBackend(const std::vector<std::shared_ptr<archive::Backend>>& backends, std::string_view address) {
    for (std::size_t i = 0; i < backends.size(); ++i) {
        if (backends[i]->serves(address)) {
            return i;
        }
    }
    throw core::Error(core::errors::ServerError,
                      "no destination serves the archive address " + std::string(address) +
                          ": give a folder under the David root or an address book's http(s) URL");
}

namespace {

std::size_t logKeeper(const std::vector<std::shared_ptr<archive::Backend>>& backends) {
    const auto found = std::find_if(backends.begin(), backends.end(), [](const auto& b) { return b->keepsLog(); });
    if (found == backends.end()) {
        throw core::Error(core::errors::ServerError, "no destination keeps the run log");
    }
    return static_cast<std::size_t>(found - backends.begin());
}

} // namespace

DestinationSession::DestinationSession(std::vector<std::shared_ptr<archive::Backend>> backends, archive::Access access)
    : m_backends(std::move(backends)), m_access(access), m_sessions(m_backends.size()), m_home(logKeeper(m_backends)) {
    // The log keeper is opened here so that home() can dereference its session at once and m_home
    // sits first in m_opened.
    sessionOf(m_home);
}

archive::Session& DestinationSession::sessionOf(std::size_t backend) {
    if (!m_sessions[backend]) {
        m_sessions[backend] = m_backends[backend]->open(m_access);
        m_opened.push_back(backend);
    }
    return *m_sessions[backend];
}

const archive::Session& DestinationSession::home() const {
    return *m_sessions[m_home];
}

std::unique_ptr<archive::Archive> DestinationSession::openArchive(const std::string& address) {
    return sessionOf(chooseBackend(m_backends, address)).openArchive(address);
}

std::unique_ptr<archive::Archive> DestinationSession::logArchive() {
    return sessionOf(m_home).logArchive();
}

std::string DestinationSession::davidRoot() const {
    return home().davidRoot();
}

std::string DestinationSession::user() const {
    return home().user();
}

// The log keeper last: what the other servers did not take is known before the run's log is durable.
void DestinationSession::commit() {
    for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it) {
        m_sessions[*it]->commit();
    }
}

void DestinationSession::close() {
    std::optional<core::Error> first;
    // Every opened session is closed even after a failure; the details of all failures are joined
    // with "; " under the first failure's number.
    for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it) {
        try {
            m_sessions[*it]->close();
        } catch (const core::Error& failure) {
            // Every failure is news to the caller: the items one server did not take, another's loss.
            first = first ? core::Error(first->number(), first->detail() + "; " + failure.detail()) : failure;
        }
    }
    if (first) {
        throw *first;
    }
}

} // namespace korvex::destination
