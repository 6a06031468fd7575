/*
 * Counts a session as read on another thread from construction until end(); end() clears the
 * pointer, so the destructor never decrements a second time.
 */
#include "source/SessionLoan.h"

namespace korvex::source::detail {

SessionLoan::SessionLoan(std::shared_ptr<Session> session) : m_session(std::move(session)) {
    if (m_session) {
        m_session->readersElsewhere.fetch_add(1, std::memory_order_relaxed);
    }
}

SessionLoan::~SessionLoan() {
    end();
}

void SessionLoan::end() noexcept {
    if (m_session) {
        m_session->readersElsewhere.fetch_sub(1, std::memory_order_release);
        m_session.reset();
    }
}

} // namespace korvex::source::detail
