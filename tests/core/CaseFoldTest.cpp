/*
 * Tests foldCase, which lowers letters in Latin, Greek and Cyrillic, maps final ς to σ, long ſ to
 * s and micro µ to μ, and keeps ß. It leaves digits, punctuation, CJK, emoji, a stray \xFF byte
 * and empty text unchanged.
 */
#include "core/CaseFold.h"

#include <gtest/gtest.h>

using namespace korvex::core;

TEST(CaseFold, FoldsLettersOfLatinGreekAndCyrillic) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const Case cases[] = {
        {"Muster GmbH", "muster gmbh"},
        {"ÄÖÜ äöü ß", "äöü äöü ß"},
        {"ŁÓDŹ Ÿ ſ µ", "łódź ÿ s μ"},
        {"ΑΘΉΝΑ ΟΔΟΣ ς", "αθήνα οδοσ σ"},
        {"ЁЛКА Ѣ", "ёлка ѣ"},
        {"123 -_/ 中文 😀", "123 -_/ 中文 😀"},
        {"A\xFF"
         "B",
         "a\xFF"
         "b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foldCase(c.text), c.folded) << c.text;
    }
}
