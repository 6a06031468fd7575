#include "transfer/SubjectIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvex::transfer::SubjectIndex;

namespace {

// Every text lands on the same hash: the index must still tell them apart through the items.
std::uint64_t sameHash(std::string_view) {
    return 7;
}

struct Lookup {
    std::string subject;
    std::optional<std::int64_t> index;
};

struct Case {
    const char* name;
    std::vector<std::string> archive;  // Subjects read at the start, in index order
    std::vector<std::string> appended; // items the run creates afterwards
    std::vector<Lookup> lookups;
};

const Case kCases[] = {
    {"DistinctSubjects", {"Meier", "Schulz", "Łódź"}, {}, {{"Meier", 0}, {"Łódź", 2}, {"Müller", std::nullopt}}},
    {"DuplicatesGiveTheLowestIndex",
     {"Meier", "Schulz", "Meier", "Meier"},
     {},
     {{"Meier", 0}, {"Schulz", 1}, {"meier", std::nullopt}}},
    {"AppendedItemsAreFound", {"Meier"}, {"Schulz", "Zeta"}, {{"Schulz", 1}, {"Zeta", 2}, {"Meier", 0}}},
    {"EmptyArchive", {}, {"Neu"}, {{"Neu", 0}, {"", std::nullopt}}},
    {"EmptySubjectIsAText", {"", "Meier"}, {}, {{"", 0}, {"Meier", 1}}},
};

// The hash under test with a name: a function pointer would print as its address, which changes from
// run to run and so would the test names ctest finds.
struct HashCase {
    const char* name;
    SubjectIndex::Hash hash;
};

void PrintTo(const HashCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<std::string> manySubjects() {
    std::vector<std::string> subjects;
    for (int i = 0; i < 500; ++i) {
        subjects.push_back("Firma " + std::to_string(i % 300)); // the last 200 repeat earlier ones
    }
    return subjects;
}

class SubjectIndexTest : public ::testing::TestWithParam<HashCase> {
protected:
    // Builds the index as a run does and looks `subject` up, confirming candidates by the items' texts.
    static std::optional<std::int64_t> lookUp(const SubjectIndex& index, const std::vector<std::string>& items,
                                              const std::string& subject) {
        return index.find(subject, [&](std::int64_t i) { return items.at(static_cast<std::size_t>(i)) == subject; });
    }
};

TEST_P(SubjectIndexTest, YieldsTheLowestIndexOfEachSubject) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SubjectIndex index = SubjectIndex::of(c.archive, GetParam().hash);
        std::vector<std::string> items = c.archive;
        for (const std::string& subject : c.appended) {
            index.append(subject);
            items.push_back(subject);
        }
        EXPECT_EQ(index.size(), static_cast<std::int64_t>(items.size()));
        for (const Lookup& lookup : c.lookups) {
            EXPECT_EQ(lookUp(index, items, lookup.subject), lookup.index) << lookup.subject;
        }
    }
}

TEST_P(SubjectIndexTest, GrowsPastItsFirstTable) {
    const std::vector<std::string> subjects = manySubjects();
    const SubjectIndex index = SubjectIndex::of(subjects, GetParam().hash);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(lookUp(index, subjects, "Firma " + std::to_string(i)), i);
    }
    EXPECT_EQ(lookUp(index, subjects, "Firma 300"), std::nullopt);
}

TEST_P(SubjectIndexTest, RoomReservedBeforeAppendingKeepsEveryEntry) {
    std::vector<std::string> items = {"Meier", "Schulz"};
    SubjectIndex index = SubjectIndex::of(items, GetParam().hash);
    index.reserve(1000);
    index.reserve(10); // never shrinks
    for (int i = 0; i < 998; ++i) {
        items.push_back("Neu " + std::to_string(i));
        index.append(items.back());
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(lookUp(index, items, items[i]), static_cast<std::int64_t>(i)) << items[i];
    }
    EXPECT_EQ(lookUp(index, items, "Neu 998"), std::nullopt);
}

TEST_P(SubjectIndexTest, PassesOverAnItemWhoseSubjectChanged) {
    const SubjectIndex index = SubjectIndex::of({"Meier", "Schulz"}, GetParam().hash);
    // Another program renamed item 0 since the index was read.
    const std::vector<std::string> now = {"Meyer", "Schulz"};
    EXPECT_EQ(lookUp(index, now, "Meier"), std::nullopt);
    EXPECT_EQ(lookUp(index, now, "Schulz"), 1);
}

INSTANTIATE_TEST_SUITE_P(Hashes, SubjectIndexTest,
                         ::testing::Values(HashCase{"TextHash", &SubjectIndex::hashText},
                                           HashCase{"AllCollide", &sameHash}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
