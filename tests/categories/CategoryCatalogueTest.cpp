/*
 * Tests reading, encoding and writing the category catalogue, a file of fixed-size records that
 * each hold two leading bytes and then a name. parseCategoryCatalogue turns bytes into a count and
 * 32 names, and readCategoryCatalogue adds checks on the file around it. encodeCategoryCatalogue
 * and writeCategoryCatalogue go the other way. Helpers build records by hand, so each test states
 * the exact bytes it expects.
 */
#include "categories/CategoryCatalogue.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/SpecialFiles.h"
#include "core/TempFolder.h"
#include "os/ReadFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace korvex::categories;
namespace fs = std::filesystem;

namespace {

// Test data lives under the folder named by KORVEX_TEST_DIR, or under the current folder when that
// variable is unset.
fs::path fixture(const std::string& name) {
    const char* dir = std::getenv("KORVEX_TEST_DIR");
    return fs::path(dir ? dir : ".") / "fixtures" / name;
}

// Builds one record as the tests expect it: two zero bytes, the name, then zeros up to
// kRecordSize, which is 128 since 32 records make 4096 bytes. A name longer than the room is cut
// by the resize.
std::string record(std::string_view name) {
    std::string bytes(2, '\0');
    bytes += name;
    bytes.resize(kRecordSize, '\0');
    return bytes;
}

void writePlain(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

namespace korvex::categories {
// Lets googletest print a catalogue in a failed EXPECT_EQ, as its count and every name in
// brackets.
void PrintTo(const CategoryCatalogue& catalogue, std::ostream* out) {
    *out << "count " << catalogue.count << ":";
    for (const auto& name : catalogue.names) {
        *out << " [" << name << "]";
    }
}
} // namespace korvex::categories

TEST(CategoryCatalogue, ReadsAnyLengthOfFile) {
    struct Case {
        const char* name;
        std::string bytes;
        int count;
        std::vector<std::pair<std::size_t, std::string>> names; // every other name is empty
    };
    std::string full;
    std::vector<std::pair<std::size_t, std::string>> fullNames;
    for (std::size_t k = 0; k < 32; ++k) {
        full += record("K" + std::to_string(k + 1));
        fullNames.emplace_back(k, "K" + std::to_string(k + 1));
    }
    // The count is how many records the bytes reach into, as far as the name position. Two bytes
    // stop short of it and give 0. record("A") plus three zero bytes is 131 bytes, which reaches
    // byte 130 in the second record, so the count is 2. Counting stops at 32 records however long
    // the data is. A name is cut at 40 bytes or at the end of the data, and single-byte names come
    // back as UTF-8.
    const Case cases[] = {
        {"empty", "", 0, {}},
        {"two bytes", std::string(2, '\0'), 0, {}},
        {"one name byte", std::string("\0\0K", 3), 1, {{0, "K"}}},
        {"record 3 holds Kunde", record("") + record("") + record("") + record("Kunde"), 4, {{3, "Kunde"}}},
        {"only 40 bytes are read", record(std::string(50, 'x')), 1, {{0, std::string(40, 'x')}}},
        {"no zero byte before the end", std::string("\0\0Kun", 5), 1, {{0, "Kun"}}},
        {"Windows-1252",
         record("Gro\xDF"
                "kunde \x80"),
         1,
         {{0, "Großkunde €"}}},
        {"a full catalogue", full, 32, fullNames},
        {"longer than 32 records", full + record("extra"), 32, fullNames},
        {"a name position just inside", record("A") + std::string(3, '\0'), 2, {{0, "A"}}},
    };
    for (const auto& c : cases) {
        CategoryCatalogue expected;
        expected.count = c.count;
        for (const auto& [k, name] : c.names) {
            expected.names[k] = name;
        }
        EXPECT_EQ(parseCategoryCatalogue(c.bytes), expected) << c.name;
    }
}

// Names past the count come back empty, and the fourth name is cut short where the file ends.
TEST(CategoryCatalogue, ReadsAShortOddFile) {
    const CategoryCatalogue catalogue = readCategoryCatalogue(fixture("short.cat"));
    EXPECT_EQ(catalogue.count, 4);
    EXPECT_EQ(catalogue.names[0], "Kunde");
    EXPECT_EQ(catalogue.names[1], "Lieferant Ä");
    EXPECT_EQ(catalogue.names[2], std::string(40, 'A'));
    EXPECT_EQ(catalogue.names[3], "Interes");
    EXPECT_EQ(catalogue.names[4], "");
}

// A missing file reads as an empty catalogue and is not created, while a folder at that path is
// refused with an Error.
TEST(CategoryCatalogue, AMissingFileIsEmptyAndNotCreated) {
    korvex::testing::TempFolder folder;
    const auto path = folder / "DAVID.CAT";
    EXPECT_EQ(readCategoryCatalogue(path), CategoryCatalogue{});
    EXPECT_FALSE(fs::exists(path));
    fs::create_directory(path);
    EXPECT_THROW(readCategoryCatalogue(path), korvex::core::Error);
}

TEST(CategoryCatalogue, OnlyARegularFileOfASaneSizeIsRead) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& path)> make;
        const char* detailHas; // nullptr: the file is read, with "Kunde" first
    };
    std::string largest = record("Kunde");
    largest.resize(kCatalogueFileSizeLimit, '\0');
    // A symbolic link is followed to its catalogue, and a file of exactly kCatalogueFileSizeLimit
    // bytes is still read. One byte more is refused.
    std::vector<Case> cases = {
        {"a symbolic link to a catalogue",
         [](const fs::path& path) {
             writePlain(path.parent_path() / "real.cat", record("Kunde"));
             fs::create_symlink("real.cat", path);
         },
         nullptr},
        {"a padded catalogue at the limit", [&largest](const fs::path& path) { writePlain(path, largest); }, nullptr},
        {"a file over the limit", [&largest](const fs::path& path) { writePlain(path, largest + '\0'); },
         "larger than 1048576 bytes"},
    };
    // Each kind of special file is added as a case that must be refused before anything is read
    // from it.
    for (const auto kind : korvex::testing::specialFiles()) {
        cases.push_back({korvex::testing::specialFileName(kind),
                         [kind](const fs::path& path) { korvex::testing::makeSpecialFile(kind, path); },
                         "not a regular file"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        korvex::testing::TempFolder folder;
        const auto path = folder / "DAVID.CAT";
        c.make(path);
        // If the reader blocked on the FIFO or kept reading /dev/zero, the guard's alarm would end
        // the process instead of hanging the run.
        const korvex::testing::HangGuard guard;
        try {
            const CategoryCatalogue catalogue = readCategoryCatalogue(path);
            EXPECT_EQ(c.detailHas, nullptr);
            EXPECT_EQ(catalogue.names[0], "Kunde");
        } catch (const korvex::core::Error& error) {
            // A refusal must come from a case that expects one. It must carry the file-access
            // error number and name both the path and the reason.
            ASSERT_NE(c.detailHas, nullptr) << error.detail();
            EXPECT_EQ(error.number(), korvex::core::errors::FileAccess);
            EXPECT_NE(error.detail().find(path.string()), std::string::npos) << error.detail();
            EXPECT_NE(error.detail().find(c.detailHas), std::string::npos) << error.detail();
        }
    }
}

// Encoding always gives 32 records of 128 bytes, and an empty slot is all zeros. A non-ASCII
// letter becomes one byte, as the expected record at index 3 shows. 126 characters fill a record
// exactly after its two leading bytes.
TEST(CategoryCatalogue, Encodes32RecordsOf128Bytes) {
    CategoryNames names;
    names[0] = "Kunde";
    names[3] = "Lieferant Ä";
    names[31] = std::string(126, 'z');
    const std::string bytes = encodeCategoryCatalogue(names);
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes.substr(0, 128), record("Kunde"));
    EXPECT_EQ(bytes.substr(128, 128), std::string(128, '\0'));
    EXPECT_EQ(bytes.substr(3 * kRecordSize, kRecordSize), record("Lieferant \xC4"));
    EXPECT_EQ(bytes.substr(31 * kRecordSize, kRecordSize), record(std::string(126, 'z')));
}

TEST(CategoryCatalogue, RefusesNamesTheRecordCannotHold) {
    struct Case {
        std::size_t index;
        std::string name;
        std::string detailHas;
    };
    // 127 characters are one too many. A two-byte UTF-8 letter counts as one character, so 126 x
    // plus ä is also 127. A character with no single-byte form is named by its code point.
    // Messages number categories from 1, so index 4 is category 5.
    const Case cases[] = {
        {4, std::string(127, 'x'), "category 5: the name has 127 characters"},
        {0, std::string(126, 'x') + "ä", "category 1: the name has 127"},
        {31, "中文", "category 32: the character U+4E2D"},
    };
    for (const auto& c : cases) {
        CategoryNames names;
        names[c.index] = c.name;
        try {
            encodeCategoryCatalogue(names);
            ADD_FAILURE() << c.detailHas;
        } catch (const korvex::core::Error& error) {
            EXPECT_NE(error.detail().find(c.detailHas), std::string::npos) << error.detail();
        }
    }
}

// catalogueFilePath puts the file in a CODE folder under the given root.
TEST(CategoryCatalogue, WritesAtomicallyAndReadsBack) {
    korvex::testing::TempFolder folder;
    const auto path = catalogueFilePath(folder.path().string());
    EXPECT_EQ(path, folder.path() / "CODE" / "DAVID.CAT");
    fs::create_directory(folder / "CODE");
    writePlain(path, record("old"));
    ::chmod(path.c_str(), 0640);

    CategoryNames names;
    names[0] = "Kunde";
    names[1] = std::string(50, 'n');
    writeCategoryCatalogue(path, names);

    // The new file replaces the old one and keeps its 0640 permissions, with no other file left in
    // the folder. It is always 4096 bytes, so all 32 records count when it is read.
    EXPECT_EQ(fs::file_size(path), 4096u);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "CODE"), fs::directory_iterator()), 1);
    const CategoryCatalogue read = readCategoryCatalogue(path);
    EXPECT_EQ(read.count, 32);
    EXPECT_EQ(read.names[0], "Kunde");
    EXPECT_EQ(read.names[1], std::string(40, 'n')); // written in full, read back cut
    // The file holds all 50 bytes, starting after the two leading bytes of the second record at
    // offset 130, even though reading gives back only 40.
    EXPECT_EQ(korvex::os::readWholeFile(path).substr(128 + 2, 50), std::string(50, 'n'));
}

// Names are checked before anything is written, so a name of 200 characters at index 20 leaves the
// old two-record file exactly as it was.
TEST(CategoryCatalogue, ARefusedNameLeavesTheFileUntouched) {
    korvex::testing::TempFolder folder;
    const auto path = folder / "DAVID.CAT";
    const std::string old = record("Kunde") + record("Lieferant");
    writePlain(path, old);
    CategoryNames names;
    names[0] = "neu";
    names[20] = std::string(200, 'x');
    EXPECT_THROW(writeCategoryCatalogue(path, names), korvex::core::Error);
    EXPECT_EQ(korvex::os::readWholeFile(path), old);
}
