/*
 * Checks three helpers behind an address-book choice. startAddress decides whether the archive
 * box's text can serve as a server address to browse from. addressBookRows turns the server's list
 * of places into display rows in a fixed order, and preselectedRow picks the row that starts
 * selected. Every input is a literal, so each expectation pins down one trimming, case or ordering
 * rule.
 */
#include "windowrules/AddressBookChoice.h"

#include <gtest/gtest.h>

namespace korvex::windowrules {
namespace {

TEST(AddressBookChoice, StartsFromAnArchiveOnAServerInTheArchiveBoxOnly) {
    // As the built-in destinations answer: a server browses http(s) and bare host names.
    const auto browses = [](std::string_view typed) { return !typed.starts_with("file:"); };
    // The returned address is the typed text with its surrounding spaces trimmed, and the letter
    // case of the scheme is kept as typed.
    EXPECT_EQ(startAddress(" https://dav.example.org/korvex/kunden/ ", browses),
              "https://dav.example.org/korvex/kunden/");
    EXPECT_EQ(startAddress("HTTP://dav.example.org/", browses), "HTTP://dav.example.org/");
    // The predicate accepts this path, so the empty result shows that startAddress rejects a plain
    // folder path by itself, not only through the predicate.
    EXPECT_EQ(startAddress("/srv/david/ARCHIVE/USER/a", browses), "") << "a folder is no server";
    EXPECT_EQ(startAddress("file:///srv/david/ARCHIVE", browses), "");
    EXPECT_EQ(startAddress("", browses), "");
}

TEST(AddressBookChoice, RowsReadTheSameInWhateverOrderTheServerAnswers) {
    const std::vector<archive::Place> books{{"https://h/korvex/b/", "lieferanten"},
                                            {"https://h/korvex/c/", ""},
                                            {"https://h/korvex/a/", "Kunden Süd"},
                                            {"https://h/korvex/d/", "  "}};
    const std::vector<AddressBookRow> rows = addressBookRows(books);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const AddressBookRow& row : rows) {
        shown.emplace_back(row.text, row.url);
    }
    // Order is case-insensitive: h, then K, then l. A name that is empty or only blanks gives the
    // bare URL as the row text, and any other name gives the name followed by the URL in brackets.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"https://h/korvex/c/", "https://h/korvex/c/"},
        {"https://h/korvex/d/", "https://h/korvex/d/"},
        {"Kunden Süd (https://h/korvex/a/)", "https://h/korvex/a/"},
        {"lieferanten (https://h/korvex/b/)", "https://h/korvex/b/"}};
    EXPECT_EQ(shown, expected);
    const std::vector<AddressBookRow> fromReversed = addressBookRows({books.rbegin(), books.rend()});
    ASSERT_EQ(fromReversed.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(fromReversed[i].text, rows[i].text) << i;
    }
}

TEST(AddressBookChoice, PreselectsTheArchiveBoxsAddressBookElseTheFirst) {
    const std::vector<AddressBookRow> rows{{"A (https://h/a/)", "https://h/a/"}, {"B (https://h/b/)", "https://h/b/"}};
    EXPECT_EQ(preselectedRow(rows, "https://h/b/"), 1);
    EXPECT_EQ(preselectedRow(rows, " https://h/b "), 1);
    EXPECT_EQ(preselectedRow(rows, "https://h/bb/"), 0);
    EXPECT_EQ(preselectedRow(rows, "/srv/david/ARCHIVE"), 0);
    EXPECT_EQ(preselectedRow(rows, ""), 0);
    EXPECT_EQ(preselectedRow({}, "https://h/a/"), -1);
}

} // namespace
} // namespace korvex::windowrules
