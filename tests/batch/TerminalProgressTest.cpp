/*
 * Tests the one-line progress display. TerminalProgress::line builds the text from records done,
 * the total and the time elapsed. A TerminalProgress object writes that text to a stream, rewrites
 * the same line in place and erases it when destroyed.
 */
#include "batch/TerminalProgress.h"

#include <gtest/gtest.h>

#include <sstream>

using korvex::batch::TerminalProgress;

TEST(TerminalProgress, TheLineTellsDoneTotalRateAndTimeLeft) {
    using std::chrono::seconds;
    // 2500 records in 5 s is 500 per second, so the 7500 still to go take 15 s, shown as 0:15.
    // Next, 999000 left at 1000 per second is 999 s, or 16:39, and 0.1 % shows as 0 %.
    EXPECT_EQ(TerminalProgress::line(2500, 10000, seconds(5)),
              "korvex: 2500 of 10000 records (25 %), 500 records/s, 0:15 left");
    EXPECT_EQ(TerminalProgress::line(1000, 1000000, seconds(1)),
              "korvex: 1000 of 1000000 records (0 %), 1000 records/s, 16:39 left");
    // Less than a second's worth of records promises nothing yet.
    EXPECT_EQ(TerminalProgress::line(0, 10, seconds(0)), "korvex: 0 of 10 records (0 %)");
    EXPECT_EQ(TerminalProgress::line(11, 300000, std::chrono::milliseconds(900)), "korvex: 11 of 300000 records (0 %)");
}

TEST(TerminalProgress, DrawsOneLineAndTakesItAwayAtTheEnd) {
    std::ostringstream terminal;
    {
        TerminalProgress progress(terminal);
        progress.progressRange(3);
        progress.transferred(0);
        progress.transferred(1);
        progress.recordSkipped();
        progress.transferred(2); // the last record: always shown
    }
    const std::string written = terminal.str();
    EXPECT_NE(written.find("3 of 3 records (100 %)"), std::string::npos) << written;
    EXPECT_EQ(written.find('\n'), std::string::npos) << "one updating line";
    // "\r\033[K" returns to the start of the line and erases it, so nothing of the display stays
    // on the terminal.
    EXPECT_TRUE(written.ends_with("\r\033[K")) << "the line goes at the end";
}
