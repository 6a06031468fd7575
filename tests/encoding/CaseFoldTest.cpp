/*
 * Runs foldCase over named samples from many scripts and compares each result with a fixed
 * expected string. The lambda given to the instantiation turns each Case's name into the test
 * name. PrintTo shows the input text when a case fails.
 */
#include "encoding/CaseFold.h"

#include <gtest/gtest.h>

using namespace korvex::encoding;

namespace {

// name becomes part of the generated test name, so it may hold only letters, digits and
// underscores.
struct Case {
    const char* name;
    std::string text;
    std::string folded;
};

// Prints just the input text, so a failure shows readable characters rather than gtest's byte dump
// of the whole struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.text;
}

class CaseFoldTest : public ::testing::TestWithParam<Case> {};

TEST_P(CaseFoldTest, FoldsEveryCharacterUnicodeFoldsOneToOne) {
    EXPECT_EQ(foldCase(GetParam().text), GetParam().folded);
}

// The expected strings follow the simple one-to-one mapping. A character whose full fold would be
// two characters stays as it is, and final sigma becomes ordinary sigma. Bytes that are not UTF-8
// pass through untouched while the ASCII letters around them still fold.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaseFoldTest,
    ::testing::Values(Case{"Ascii", "Muster GmbH", "muster gmbh"}, Case{"Latin1", "ÄÖÜ äöü ß", "äöü äöü ß"},
                      Case{"SharpS", "STRAẞE", "straße"}, // one to one: ẞ folds to ß, ß stays
                      Case{"LatinExtendedA", "ŁÓDŹ Ÿ ſ µ", "łódź ÿ s μ"},
                      Case{"LatinExtendedB", "ǄEMAL Ƒ Ǎ Ș Ț Ȁ Ɓ", "ǆemal ƒ ǎ ș ț ȁ ɓ"},
                      Case{"LatinExtendedAdditional", "ḐẠỲ", "ḑạỳ"}, Case{"Greek", "ΑΘΉΝΑ ΟΔΟΣ ς", "αθήνα οδοσ σ"},
                      Case{"Cyrillic", "ЁЛКА Ѣ Ԫ", "ёлка ѣ ԫ"}, Case{"Armenian", "ԱՐՄԵՆ", "արմեն"},
                      Case{"Symbols", "K Ω Ⅻ Ⓐ", "k ω ⅻ ⓐ"}, // Kelvin sign, Ohm sign, Roman numeral, circled
                      Case{"Fullwidth", "ＡＢＣ", "ａｂｃ"}, Case{"Deseret", "𐐀𐐁", "𐐨𐐩"},
                      Case{"OnlyFullFolding", "İ ŉ", "İ ŉ"}, // Unicode folds these to two characters only
                      Case{"Unchanged", "123 -_/@[`{ 中文 😀", "123 -_/@[`{ 中文 😀"},
                      Case{"NotUtf8",
                           "A\xFF"
                           "B\xC3",
                           "a\xFF"
                           "b\xC3"},
                      Case{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

} // namespace
