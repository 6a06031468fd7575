#include "windowrules/ArchiveChoice.h"

#include <gtest/gtest.h>

namespace korvex::windowrules {
namespace {

struct Case {
    const char* root;
    const char* picked;
    const char* expected;
};

class ArchiveChoiceTest : public ::testing::TestWithParam<Case> {};

TEST_P(ArchiveChoiceTest, KeepsThePickedPathFromItsFirstArchiveBehindTheServersRoot) {
    const Case& c = GetParam();
    EXPECT_EQ(archiveBoxText(c.root, c.picked), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveChoiceTest,
                         ::testing::Values(
                             // reached under another path here than on the server
                             Case{"/srv/david", "/mnt/david/Archive/User/10030000/a",
                                  "/srv/david/Archive/User/10030000/a"},
                             // found without regard to case, kept in the path's own case
                             Case{"/srv/david", "/home/anna/daten/archive/kunden", "/srv/david/archive/kunden"},
                             // no ARCHIVE: the whole path
                             Case{"/srv/david", "/home/anna/kunden", "/srv/david//home/anna/kunden"},
                             // the first of two
                             Case{"/srv/david", "/x/ARCHIVE/y/archive/z", "/srv/david/ARCHIVE/y/archive/z"},
                             // part of a longer word counts, as the search looks for the letters only
                             Case{"/srv/david", "/x/MyArchives/a", "/srv/david/Archives/a"}));

} // namespace
} // namespace korvex::windowrules
