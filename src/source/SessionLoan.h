#pragma once

#include "source/Session.h"

#include <memory>

namespace korvex::source::detail {

// Marks a session as read by another thread from construction until end(): its connection refuses
// every other use meanwhile. Made on the thread that hands the reading over, before it does.
class SessionLoan {
public:
    explicit SessionLoan(std::shared_ptr<Session> session);
    ~SessionLoan();
    SessionLoan(const SessionLoan&) = delete;
    SessionLoan& operator=(const SessionLoan&) = delete;

    // The reader is done with the handles; what it did happens before any later use of them.
    void end() noexcept;

private:
    std::shared_ptr<Session> m_session;
};

} // namespace korvex::source::detail
