/*
 * Draws a single progress line that overwrites itself with a carriage return and an erase-line
 * sequence. progressRange fixes the total and restarts the clock once, and each transferred or
 * skipped record counts one. show redraws at most every kInterval unless the last record forces
 * it. ended, also called from the destructor, erases the line.
 */
#include "batch/TerminalProgress.h"

#include <cstdio>

namespace korvex::batch {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(200);

std::string duration(double seconds) {
    // Rounded to whole seconds: 3725.4 gives 3725, shown as "1:02:05"; 125 gives "2:05".
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

} // namespace

TerminalProgress::TerminalProgress(std::ostream& terminal)
    : m_terminal(terminal), m_start(std::chrono::steady_clock::now()), m_shown(m_start) {}

TerminalProgress::~TerminalProgress() {
    ended();
}

void TerminalProgress::ended() {
    if (m_visible) {
        m_terminal << "\r\033[K" << std::flush; // the line goes; what follows starts clean
        m_visible = false;
    }
}

void TerminalProgress::progressRange(std::int64_t maximum) {
    // The first range is the records; TransferMode 1 sets another one while it deletes.
    if (!m_ranged) {
        m_total = maximum;
        m_ranged = true;
        m_start = std::chrono::steady_clock::now();
    }
}

void TerminalProgress::transferred(std::int64_t count) {
    // A call with a count of 0 does not count as a record.
    if (count == 0) {
        return;
    }
    ++m_done;
    // The last record always redraws, so the final line shows the full count despite the throttle.
    show(m_done == m_total);
}

void TerminalProgress::recordSkipped() {
    ++m_done;
    show(m_done == m_total);
}

void TerminalProgress::recordKeyRejected(const std::string& /*displayName*/, const std::string& /*key*/,
                                         transfer::KeyProblem /*problem*/) {
    recordSkipped();
}

std::string TerminalProgress::line(std::int64_t done, std::int64_t total, std::chrono::duration<double> elapsed) {
    const double seconds = elapsed.count();
    char text[160];
    // Whole percent, truncated: 999 of 1000 shows 99; a total of 0 shows 0 instead of dividing by
    // zero.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    int length = std::snprintf(text, sizeof text, "korvex: %lld of %lld records (%d %%)", static_cast<long long>(done),
                               static_cast<long long>(total), percent);
    // A rate guessed from the first few records would promise hours where seconds follow.
    if (seconds >= 1.0 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        // Time left assumes the average rate so far: 500 of 2000 in 10 s gives 50 records/s and 30
        // s left, shown as "0:30".
        const std::string left = duration(static_cast<double>(total - done) / rate);
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ", %.0f records/s, %s left", rate,
                      left.c_str());
    }
    return text;
}

void TerminalProgress::show(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_shown < kInterval) {
        return;
    }
    m_shown = now;
    m_terminal << "\r\033[K" << line(m_done, m_total, now - m_start) << std::flush;
    m_visible = true;
}

} // namespace korvex::batch
