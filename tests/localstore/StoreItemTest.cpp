/*
 * Exercises the local archive store through its item API, on the archive that OneArchiveTest
 * provides. Most tests write through one session, log it off, and read back in a fresh session, so
 * each check crosses a save and a reopen. The tests cover partial updates of items read by index,
 * and items deleted by another session after they were handed out. They also cover keyed items
 * overwritten unread, index stability after deletion, and other writers' commits. The rest covers
 * log items in the TIC archive, the error numbers of refused calls, and behaviour after logoff.
 */
#include "OneArchiveTest.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace korvex::localstore::test {
namespace {

using core::AddressProperty;

using StoreItemTest = OneArchiveTest;

// `call` fails with the error of an item another program deleted.
void expectNoLongerExists(const std::function<void()>& call) {
    // An exception that is not core::Error escapes and fails the test. An Error with another
    // number or detail fails the expectations below.
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::ServerError);
        EXPECT_NE(error.detail().find("no longer exists"), std::string::npos) << error.detail();
    }
}

// Writes one value of every kind and reads it back in a new session. A property never set must
// read as Null, and PreferredType and Category must stay empty rather than becoming 0.
TEST_F(StoreItemTest, ValuesKeepTheirTypeAndUnsetStaysDistinctFromEmpty) {
    const auto cases = valuesOfEveryKind();
    {
        auto session = m_root.logon();
        auto item = archive(*session)->AllItems()->NewItem(david::ItemKind::Address);
        item->SetDisplayName("Meier");
        for (const auto& [property, value] : cases) {
            // Null entries are left unset, so reading them back checks that an unset property
            // comes back as Null.
            if (!value.isNull()) {
                item->SetProperty(property, value);
            }
        }
        item->Save();
        session->Logoff();
    }
    auto session = m_root.logon();
    // The archive holds only the item saved above, so index 0 is that item.
    const auto item = archive(*session)->AllItems()->item(0);
    for (const auto& [property, value] : cases) {
        SCOPED_TRACE(std::string(core::propertyName(property)));
        EXPECT_EQ(item->Property(property), value); // same alternative, same value
    }
    EXPECT_TRUE(item->Property(AddressProperty::EMail).isNull());
    EXPECT_FALSE(item->PreferredType().has_value());
    EXPECT_FALSE(item->Category().has_value());
}

// Save overwrites the subject with the display name on the object itself, not only in the archive.
// Category -1 and PreferredType 5 show that a negative category and the highest allowed type are
// kept.
TEST_F(StoreItemTest, AddressItemTakesItsDisplayNameAsSubjectOnSave) {
    {
        auto session = m_root.logon();
        auto item = archive(*session)->AllItems()->NewItem(david::ItemKind::Address);
        item->SetSubject("old subject");
        item->SetDisplayName("Meier GmbH");
        item->SetCategory(-1);
        item->SetPreferredType(5);
        item->Save();
        EXPECT_EQ(item->Subject(), "Meier GmbH");
        session->Logoff();
    }
    auto session = m_root.logon();
    const auto item = archive(*session)->AllItems()->item(0);
    EXPECT_EQ(item->Kind(), david::ItemKind::Address);
    EXPECT_EQ(item->Subject(), "Meier GmbH");
    EXPECT_EQ(item->Category(), -1);
    EXPECT_EQ(item->PreferredType(), 5);
}

TEST_F(StoreItemTest, SavingAnExistingItemUpdatesItInPlace) {
    // Items A and B exist before the update.
    saveItems({"A", "B"});
    {
        auto session = m_root.logon();
        auto item = archive(*session)->AllItems()->item(0);
        item->SetProperty(AddressProperty::City, "Berlin");
        item->SetDisplayName("A2");
        item->Save();
        session->Logoff();
    }
    auto session = m_root.logon();
    const auto items = archive(*session)->AllItems();
    // The updated item keeps its index, no copy is appended, and its subject follows the new
    // display name.
    EXPECT_EQ(displayNames(*items), (std::vector<std::string>{"A2", "B"}));
    EXPECT_EQ(items->item(0)->Property(AddressProperty::City), core::Value("Berlin"));
    EXPECT_EQ(items->item(0)->Subject(), "A2");
}

// An item read by index and saved again writes only what was set on it; everything else keeps the
// value and type it had in the archive.
// Run once with each set of fields saved by a statement of its own, once with every set after the ones
// a session keeps statements for, through the statement for any set.
class StorePartlyChangedTest : public OneArchiveTest, public ::testing::WithParamInterface<bool> {};

// Each case gets its own item with the same stored values, category 5 and PreferredType 2, and is
// then changed as the case says. Each item is checked twice. Before Save, set values must override
// the archive's. In a fresh session after Save, everything else must keep its value and type.
TEST_P(StorePartlyChangedTest, ItemsKeepEverythingNotSet) {
    struct Change {
        AddressProperty property;
        core::Value value;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::optional<std::string> displayName; // empty: not set before Save
        std::optional<std::int32_t> category;   // empty: not set
    };
    // The cases cover no change and a display name only. They also cover a value set to empty
    // text, which must stay distinct from Null, and a value set to Null. The last ones change
    // types beside stored dates and numbers, and set a property the item never had.
    const std::vector<Case> cases = {
        {"nothing set", {}, std::nullopt, std::nullopt},
        {"display name only", {}, "Neu", std::nullopt},
        {"one property", {{AddressProperty::City, core::Value("Hamburg")}}, "Neu", std::nullopt},
        {"to empty text", {{AddressProperty::City, core::Value("")}}, std::nullopt, std::nullopt},
        {"to Null", {{AddressProperty::LastName, core::Value()}}, std::nullopt, 7},
        {"type changes beside a date",
         {{AddressProperty::Title, core::Value(core::Timestamp{{2020, 1, 2}, 3, 4, 5, 6})},
          {AddressProperty::Company, core::Value(std::int64_t{42})}},
         "Neu",
         -3},
        {"a property never set before", {{AddressProperty::EMail, core::Value("a@b.de")}}, std::nullopt, std::nullopt},
    };
    // The stored values mix text, a date, an integer, a decimal and empty text. A Save that
    // rewrote untouched fields would therefore show a changed type or value.
    const std::vector<Change> stored = {
        {AddressProperty::LastName, core::Value("Meier")},
        {AddressProperty::City, core::Value("Berlin")},
        {AddressProperty::Birthday, core::Value(core::Date{1970, 5, 17})},
        {AddressProperty::ZipCode, core::Value(std::int64_t{10115})},
        {AddressProperty::Country, core::Value(core::Decimal{"-1.50"})},
        {AddressProperty::Salutation, core::Value("")},
    };
    {
        auto session = m_root.logon();
        auto items = archive(*session)->AllItems();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            auto item = items->NewItem(david::ItemKind::Address);
            item->SetDisplayName("Alt " + std::to_string(i));
            for (const auto& [property, value] : stored) {
                item->SetProperty(property, value);
            }
            item->SetCategory(5);
            item->SetPreferredType(2);
            item->Save();
        }
        session->Logoff();
    }
    // The expected value for case i and a property: the case's change first, then the stored
    // value, otherwise Null.
    const auto expected = [&](std::size_t i, AddressProperty property) {
        for (const auto& change : cases[i].changes) {
            if (change.property == property) {
                return change.value;
            }
        }
        for (const auto& change : stored) {
            if (change.property == property) {
                return change.value;
            }
        }
        return core::Value();
    };
    const auto expectItem = [&](const david::Item& item, std::size_t i) {
        // Without a new name, the item keeps the one it got on creation; case 0 expects "Alt 0".
        const std::string name = cases[i].displayName.value_or("Alt " + std::to_string(i));
        EXPECT_EQ(item.DisplayName(), name);
        // Category is 5 unless the case sets one. PreferredType is never changed, so it is always
        // 2.
        EXPECT_EQ(item.Category(), cases[i].category.value_or(5));
        EXPECT_EQ(item.PreferredType(), 2);
        for (std::size_t p = 0; p < core::kAddressPropertyCount; ++p) {
            const auto property = static_cast<AddressProperty>(p);
            SCOPED_TRACE(std::string(core::propertyName(property)));
            EXPECT_EQ(item.Property(property), expected(i, property));
        }
    };
    {
        auto session = m_root.logon();
        const auto items = archive(*session)->AllItems();
        // With true, a session first changes as many sets of fields as it keeps statements for.
        // Each case's set then falls after those and goes through the statement for any set.
        if (GetParam()) {
            changeAsManySetsOfFieldsAsAreKept(*items);
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            // Items were created in case order, so index i is the item of case i.
            auto item = items->item(static_cast<std::int64_t>(i));
            for (const auto& change : cases[i].changes) {
                item->SetProperty(change.property, change.value);
            }
            if (cases[i].displayName) {
                item->SetDisplayName(*cases[i].displayName);
            }
            if (cases[i].category) {
                item->SetCategory(*cases[i].category);
            }
            expectItem(*item, i); // what was set, over what the archive holds
            item->Save();
        }
        session->Logoff();
    }
    auto session = m_root.logon();
    const auto items = archive(*session)->AllItems();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto item = items->item(static_cast<std::int64_t>(i));
        // After Save the subject follows the display name, including the original "Alt i" when no
        // name was set.
        EXPECT_EQ(item->Subject(), cases[i].displayName.value_or("Alt " + std::to_string(i)));
        expectItem(*item, i);
    }
}

INSTANTIATE_TEST_SUITE_P(StatementKinds, StorePartlyChangedTest, ::testing::Bool(), statementKindName);

// An item handed out by index reads the rest of itself later: if it is gone by then, that is reported,
// as Save of a deleted item always was; what had been read stays readable.
TEST_F(StoreItemTest, ItemsDeletedAfterTheyWereHandedOutAreReported) {
    saveItems({"A", "B"});
    StoreOptions options = m_root.options();
    options.groupChanges = 1; // reads share no transaction: the deletions show at once
    // Logs on with the changed options rather than the fixture's defaults, so groupChanges applies
    // to this session.
    auto session = TestRoot::logon(options);
    const auto items = archive(*session)->AllItems();
    // item(0) is only handed out, while item(1) reads its display name now. That difference
    // decides what each can still read after the deletion.
    auto unread = items->item(0);
    auto read = items->item(1);
    EXPECT_EQ(read->DisplayName(), "B");
    {
        auto other = m_root.logon(); // another program deletes both
        const auto theirs = archive(*other)->AllItems();
        theirs->item(0)->Delete();
        theirs->item(1)->Delete();
        other->Logoff();
    }
    // The subject came with the handed-out item and survives. The display name was not read yet,
    // so reading it now reports the deletion.
    EXPECT_EQ(unread->Subject(), "A");
    expectNoLongerExists([&] { unread->DisplayName(); });
    unread->SetDisplayName("A2");
    EXPECT_THROW(unread->Save(), core::Error);
    EXPECT_EQ(read->DisplayName(), "B");
    // read had already loaded its properties, so City gives the Null it held instead of an error.
    EXPECT_EQ(read->Property(AddressProperty::City), core::Value());
    EXPECT_THROW(read->Save(), core::Error);
    // Index 0 of the collection now refers to a deleted item and is refused.
    EXPECT_THROW(items->item(0), core::Error);
    session->Logoff();
}

// A run overwrites the items it found by their keys without reading them first: what it does not set
// stays, only address items count as keyed, and an item deleted meanwhile shows when it is saved.
TEST_F(StoreItemTest, KeyedItemsAreOverwrittenUnreadAndOneDeletedMeanwhileFailsItsSave) {
    {
        // Sets up one address item and one log item, each given a record key.
        auto session = m_root.logon();
        auto items = archive(*session)->AllItems();
        auto address = items->NewItem(david::ItemKind::Address);
        address->SetDisplayName("A");
        address->SetRecordKey("mark:1");
        address->SetProperty(AddressProperty::City, core::Value("Bonn"));
        address->SetProperty(AddressProperty::Company, core::Value("Meier GmbH"));
        address->Save();
        auto log = items->NewItem(david::ItemKind::Log);
        log->SetSubject("a log");
        log->SetRecordKey("mark:2");
        log->Save();
        session->Logoff();
    }
    auto session = m_root.logon();
    auto items = archive(*session)->AllItems();
    // Only address items count as keyed, so the log item's key comes back empty.
    EXPECT_EQ(items->SubjectsAndRecordKeys().recordKeys, (std::vector<std::string>{"mark:1", ""}));
    // keyedItem hands out the item without reading it. Save then writes only what was set, and
    // Company keeps its stored value.
    auto keyed = items->keyedItem(0);
    keyed->SetDisplayName("A2");
    keyed->SetProperty(AddressProperty::City, core::Value("Köln"));
    keyed->Save();
    const auto saved = archive(*session)->AllItems()->item(0);
    EXPECT_EQ(saved->Subject(), "A2");
    EXPECT_EQ(saved->Property(AddressProperty::City), core::Value("Köln"));
    EXPECT_EQ(saved->Property(AddressProperty::Company), core::Value("Meier GmbH"));
    EXPECT_EQ(saved->RecordKey(), "mark:1");

    // Taken before the deletion and never read, so the deletion only shows when its Save fails.
    auto gone = items->keyedItem(0);
    saved->Delete();
    gone->SetDisplayName("A3");
    expectNoLongerExists([&] { gone->Save(); });
    session->Logoff();
}

// Deleting leaves holes. The collection keeps Count 5 and its indexes, deleted slots report empty
// subjects and refuse access, and a new AllItems skips them.
TEST_F(StoreItemTest, IndexesStayStableAfterDeleteAndNewItemsComeLast) {
    saveItems({"A", "B", "C", "D", "E"});
    auto session = m_root.logon();
    auto store = archive(*session);
    const auto items = store->AllItems();
    items->item(1)->Delete();
    items->item(4)->Delete(); // the newest item: its id must not come back for a new one
    EXPECT_EQ(items->Count(), 5);
    EXPECT_EQ(items->item(3)->DisplayName(), "D");
    EXPECT_THROW(items->item(1), core::Error); // deleted through this collection: refused, no crash
    EXPECT_EQ(items->Subjects(), (std::vector<std::string>{"A", "", "C", "D", ""}));

    const auto after = store->AllItems();
    EXPECT_EQ(displayNames(*after), (std::vector<std::string>{"A", "C", "D"}));

    auto fresh = after->NewItem(david::ItemKind::Address);
    fresh->SetDisplayName("F");
    fresh->Save();
    // Index 4 still names the deleted E and not F, so F did not reuse E's id.
    EXPECT_THROW(items->item(4), core::Error);
    const auto latest = store->AllItems();
    ASSERT_EQ(latest->Count(), after->Count() + 1);
    // F lands after all survivors, at index after->Count(), which is 3.
    EXPECT_EQ(latest->item(after->Count())->DisplayName(), "F");
    EXPECT_EQ(after->Count(), 3); // a collection already read does not grow
    session->Logoff();

    saveItems({"G"}); // ids keep growing across sessions too
    session = m_root.logon();
    EXPECT_EQ(displayNames(*archive(*session)->AllItems()), (std::vector<std::string>{"A", "C", "D", "F", "G"}));
}

// before was read with one item, then another session commits B. Saving C through the old
// collection still works, and a new AllItems shows all three in creation order.
TEST_F(StoreItemTest, AllItemsShowsWhatAnotherWriterCommitted) {
    saveItems({"A"});
    auto session = m_root.logon();
    auto store = archive(*session);
    const auto before = store->AllItems();
    EXPECT_EQ(before->Count(), 1);
    saveItems({"B"}); // another session: a connection of its own, as another program has
    auto mine = before->NewItem(david::ItemKind::Address);
    mine->SetDisplayName("C");
    mine->Save(); // opens a group: the next AllItems is taken within it
    EXPECT_EQ(displayNames(*store->AllItems()), (std::vector<std::string>{"A", "B", "C"}));
    session->Logoff();
}

TEST_F(StoreItemTest, DeletingEveryItemThroughOneCollectionEmptiesTheArchive) {
    saveItems({"A", "B", "C"});
    auto session = m_root.logon();
    auto store = archive(*session);
    const auto items = store->AllItems();
    // Count is read each pass, but deleting through the collection leaves its Count unchanged, so
    // the loop visits every original index.
    for (std::int64_t i = 0; i < items->Count(); ++i) {
        items->item(i)->Delete();
    }
    // A fresh collection is empty after the three deletions.
    EXPECT_EQ(store->AllItems()->Count(), 0);
    session->Logoff();
}

// A log item saved to the special TIC archive keeps its subject, and its plain text keeps CR LF
// and non-ASCII characters exactly.
TEST_F(StoreItemTest, LogItemsGoIntoTheTicAndKeepTheirSubject) {
    {
        auto session = m_root.logon();
        auto log = session->GetSpecialArchive(david::kTicArchive)->AllItems()->NewItem(david::ItemKind::Log);
        log->SetSubject("Protokoll Korvex");
        log->SetPlainText("ODBC-Definition: \r\n12 Datensätze übertragen.\r\nZielarchiv TIC: x");
        log->Save();
        session->Logoff();
    }
    // The first save creates the TIC archive file in its own folder under the root.
    EXPECT_TRUE(fs::exists(m_root.root() / "TIC" / kArchiveFileName));
    auto session = m_root.logon();
    const auto log = session->GetSpecialArchive(david::kTicArchive)->AllItems()->item(0);
    EXPECT_EQ(log->Kind(), david::ItemKind::Log);
    EXPECT_EQ(log->Subject(), "Protokoll Korvex");
    EXPECT_EQ(log->PlainText(), "ODBC-Definition: \r\n12 Datensätze übertragen.\r\nZielarchiv TIC: x");
}

// Each refused call must raise an Error with the listed number. PreferredType is limited to 0
// through 5, and indexes to 0 through Count - 1. An unknown item kind is an invalid procedure
// call. An unknown special archive and deleting a never-saved item are server errors.
TEST_F(StoreItemTest, RefusedCallsRaiseTheServerErrors) {
    saveItems({"A"});
    auto session = m_root.logon();
    const auto items = archive(*session)->AllItems();
    struct Case {
        const char* name;
        std::function<void()> call;
        std::int32_t number;
    };
    const Case cases[] = {
        {"PreferredType above 5", [&] { items->NewItem(david::ItemKind::Address)->SetPreferredType(6); },
         core::errors::InvalidPropertyValue},
        {"PreferredType below 0", [&] { items->NewItem(david::ItemKind::Address)->SetPreferredType(-1); },
         core::errors::InvalidPropertyValue},
        {"index past the end", [&] { items->item(1); }, core::errors::SubscriptOutOfRange},
        {"negative index", [&] { items->item(-1); }, core::errors::SubscriptOutOfRange},
        {"unknown item kind", [&] { items->NewItem(static_cast<david::ItemKind>(3)); },
         core::errors::InvalidProcedureCall},
        {"unknown special archive", [&] { session->GetSpecialArchive(100); }, core::errors::ServerError},
        {"delete of an unsaved item", [&] { items->NewItem(david::ItemKind::Address)->Delete(); },
         core::errors::ServerError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.number(), c.number);
        }
    }
}

// After Logoff, every object reached through the session refuses further calls: the archive, its
// collection and its items. A second Logoff fails too.
TEST_F(StoreItemTest, EveryCallAfterLogoffFails) {
    saveItems({"A"});
    auto session = m_root.logon();
    auto store = archive(*session);
    const auto items = store->AllItems();
    auto item = items->item(0);
    session->Logoff();
    EXPECT_THROW(store->AllItems(), core::Error);
    EXPECT_THROW(item->Save(), core::Error);
    EXPECT_THROW(items->item(0), core::Error);
    EXPECT_THROW(session->GetArchive("ARCHIVE/USER/a"), core::Error);
    EXPECT_THROW(session->DavidRoot(), core::Error);
    EXPECT_THROW(session->Logoff(), core::Error);
}

TEST_F(StoreItemTest, SessionReportsRootUserAndDescription) {
    // Logs on through an API object built from the same options as the fixture, rather than
    // through m_root.logon.
    LocalDavidApi api(m_root.options());
    const auto session = david::logon(api);
    // The root is reported as the folder's path string. The user is the login name taken from the
    // process environment, which must not be empty.
    EXPECT_EQ(session->DavidRoot(), m_root.root().string());
    EXPECT_EQ(session->User(), loginName(core::processEnvironment));
    EXPECT_FALSE(session->User().empty());
    EXPECT_NE(api.Description().find("Korvex local archive store"), std::string::npos);
}

} // namespace
} // namespace korvex::localstore::test
