#pragma once

#include "archive/Access.h"
#include "archive/Backend.h"
#include "archive/Session.h"

#include <memory>
#include <vector>

namespace korvex::destination {

// One session over every backend: each archive goes to the backend that serves it, whose own session
// is opened at its first archive; the backend that keeps the log is opened at once, as its root and
// user stand for the whole session.
class DestinationSession : public archive::Session {
public:
    DestinationSession(std::vector<std::shared_ptr<archive::Backend>> backends, archive::Access access);

    std::unique_ptr<archive::Archive> openArchive(const std::string& address) override;
    std::unique_ptr<archive::Archive> logArchive() override;
    std::string davidRoot() const override;
    std::string user() const override;
    void commit() override;
    void close() override;

private:
    archive::Session& sessionOf(std::size_t backend);
    const archive::Session& home() const;

    std::vector<std::shared_ptr<archive::Backend>> m_backends;
    archive::Access m_access;
    std::vector<std::unique_ptr<archive::Session>> m_sessions; // one per backend, once opened
    std::vector<std::size_t> m_opened;                         // in the order they were opened
    std::size_t m_home;
};

// The first of `backends` that serves `address`; throws core::Error (ServerError) when none does.
std::size_t chooseBackend(const std::vector<std::shared_ptr<archive::Backend>>& backends, std::string_view address);

} // namespace korvex::destination
