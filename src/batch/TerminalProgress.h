#pragma once

#include "transfer/TransferObserver.h"

#include <chrono>
#include <cstdint>
#include <ostream>

namespace korvex::batch {

// One updating line on a terminal while a run goes: records done of all, the rate, the time left.
// Written at most five times a second, and taken away again when the run ends.
class TerminalProgress : public transfer::TransferObserver {
public:
    explicit TerminalProgress(std::ostream& terminal);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void progressRange(std::int64_t maximum) override;
    void transferred(std::int64_t count) override;
    void recordSkipped() override;
    void recordKeyRejected(const std::string& displayName, const std::string& key,
                           transfer::KeyProblem problem) override;
    void ended() override;

    // The line as it would be shown now; for tests. Rate and time left wait for a second's worth of records.
    static std::string line(std::int64_t done, std::int64_t total, std::chrono::duration<double> elapsed);

private:
    void show(bool force);

    std::ostream& m_terminal;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_shown;
    std::int64_t m_total = 0;
    std::int64_t m_done = 0; // records read: written or left alone
    bool m_ranged = false;
    bool m_visible = false;
};

} // namespace korvex::batch
