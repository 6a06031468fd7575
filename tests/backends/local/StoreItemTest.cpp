/*
 * Tests how items behave in one archive through the OneArchiveTest fixture. It checks how values
 * are stored and read back, partial updates, deletions seen from other handles, stable indexes,
 * log items, error numbers and calls after a closed session. Most tests write in one session,
 * close it, and read in a fresh session, so the checks see what the file holds and not what a
 * session still has in memory. StorePartlyChangedTest runs its one test twice, with a bool
 * parameter that decides whether the statements a session keeps are used up before the cases are
 * saved. Changes by another program are imitated by a second session of its own.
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
    // Passes only when call throws core::Error with the ServerError number and a detail that
    // mentions "no longer exists". A normal return records a failure but lets the test go on.
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::ServerError);
        EXPECT_NE(error.detail().find("no longer exists"), std::string::npos) << error.detail();
    }
}

TEST_F(StoreItemTest, ValuesKeepTheirTypeAndUnsetStaysDistinctFromEmpty) {
    // Every property is paired with a value, some of them null. A null value is never set, so
    // reading it back must still give null and not an empty value.
    const auto cases = valuesOfEveryKind();
    {
        auto session = m_root.open();
        auto item = archive(*session)->allItems()->newItem(archive::ItemKind::Address);
        item->setDisplayName("Meier");
        for (const auto& [property, value] : cases) {
            if (!value.isNull()) {
                item->setProperty(property, value);
            }
        }
        item->save();
        session->close();
    }
    auto session = m_root.open();
    const auto item = archive(*session)->allItems()->item(0);
    for (const auto& [property, value] : cases) {
        SCOPED_TRACE(std::string(core::propertyName(property)));
        EXPECT_EQ(item->property(property), value); // same alternative, same value
    }
    EXPECT_TRUE(item->property(AddressProperty::EMail).isNull());
    // Neither was set, so both must read as empty optionals and not as 0.
    EXPECT_FALSE(item->preferredType().has_value());
    EXPECT_FALSE(item->category().has_value());
}

TEST_F(StoreItemTest, AddressItemTakesItsDisplayNameAsSubjectOnSave) {
    {
        auto session = m_root.open();
        auto item = archive(*session)->allItems()->newItem(archive::ItemKind::Address);
        // This subject is set first and must be replaced on save by the display name.
        item->setSubject("old subject");
        item->setDisplayName("Meier GmbH");
        // A negative category is accepted. 5 is the highest PreferredType allowed, since
        // RefusedCallsRaiseTheServerErrors shows 6 and -1 refused.
        item->setCategory(-1);
        item->setPreferredType(5);
        item->save();
        // The item in memory already shows the new subject right after save, before any reread.
        EXPECT_EQ(item->subject(), "Meier GmbH");
        session->close();
    }
    auto session = m_root.open();
    const auto item = archive(*session)->allItems()->item(0);
    EXPECT_EQ(item->kind(), archive::ItemKind::Address);
    EXPECT_EQ(item->subject(), "Meier GmbH");
    EXPECT_EQ(item->category(), -1);
    EXPECT_EQ(item->preferredType(), 5);
}

TEST_F(StoreItemTest, SavingAnExistingItemUpdatesItInPlace) {
    // The items are saved in this order, so index 0 is "A".
    saveItems({"A", "B"});
    {
        auto session = m_root.open();
        auto item = archive(*session)->allItems()->item(0);
        item->setProperty(AddressProperty::City, "Berlin");
        item->setDisplayName("A2");
        item->save();
        session->close();
    }
    auto session = m_root.open();
    const auto items = archive(*session)->allItems();
    EXPECT_EQ(displayNames(*items), (std::vector<std::string>{"A2", "B"}));
    EXPECT_EQ(items->item(0)->property(AddressProperty::City), core::Value("Berlin"));
    // The subject follows the new display name on an update too, not only when an item is first
    // saved.
    EXPECT_EQ(items->item(0)->subject(), "A2");
}

// An item read by index and saved again writes only what was set on it; everything else keeps the
// value and type it had in the archive.
// Run once with each set of fields saved by a statement of its own, once with every set after the ones
// a session keeps statements for, through the statement for any set.
class StorePartlyChangedTest : public OneArchiveTest, public ::testing::WithParamInterface<bool> {};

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
    // Among the cases, "to empty text" sets an empty string and "to Null" sets a null value: both
    // must stay apart on save. "type changes beside a date" puts a timestamp and an integer into
    // properties stored as text.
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
    // Every item gets these same values: text, date, integer, decimal and empty text. So item i
    // differs from the others only by the changes of case i.
    const std::vector<Change> stored = {
        {AddressProperty::LastName, core::Value("Meier")},
        {AddressProperty::City, core::Value("Berlin")},
        {AddressProperty::Birthday, core::Value(core::Date{1970, 5, 17})},
        {AddressProperty::ZipCode, core::Value(std::int64_t{10115})},
        {AddressProperty::Country, core::Value(core::Decimal{"-1.50"})},
        {AddressProperty::Salutation, core::Value("")},
    };
    {
        auto session = m_root.open();
        auto items = archive(*session)->allItems();
        // The fixture's archive starts empty, so item index i is case i, with the display name
        // "Alt i".
        for (std::size_t i = 0; i < cases.size(); ++i) {
            auto item = items->newItem(archive::ItemKind::Address);
            item->setDisplayName("Alt " + std::to_string(i));
            for (const auto& [property, value] : stored) {
                item->setProperty(property, value);
            }
            item->setCategory(5);
            item->setPreferredType(2);
            item->save();
        }
        session->close();
    }
    // A value is looked up first in the case's changes, then in the stored values, and is null
    // otherwise. For "one property", City gives "Hamburg", LastName gives "Meier" and EMail gives
    // null.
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
    const auto expectItem = [&](const archive::Item& item, std::size_t i) {
        const std::string name = cases[i].displayName.value_or("Alt " + std::to_string(i));
        EXPECT_EQ(item.displayName(), name);
        // The category stays 5 unless the case sets one; PreferredType is never set by any case,
        // so it stays 2.
        EXPECT_EQ(item.category(), cases[i].category.value_or(5));
        EXPECT_EQ(item.preferredType(), 2);
        for (std::size_t p = 0; p < core::kAddressPropertyCount; ++p) {
            const auto property = static_cast<AddressProperty>(p);
            SCOPED_TRACE(std::string(core::propertyName(property)));
            EXPECT_EQ(item.property(property), expected(i, property));
        }
    };
    {
        auto session = m_root.open();
        const auto items = archive(*session)->allItems();
        if (GetParam()) {
            // Runs before the cases, so their saves no longer find a statement kept for their own
            // set of fields.
            changeAsManySetsOfFieldsAsAreKept(*items);
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            // Each item is read by index, so only what the case sets below counts as changed.
            auto item = items->item(static_cast<std::int64_t>(i));
            for (const auto& change : cases[i].changes) {
                item->setProperty(change.property, change.value);
            }
            if (cases[i].displayName) {
                item->setDisplayName(*cases[i].displayName);
            }
            if (cases[i].category) {
                item->setCategory(*cases[i].category);
            }
            expectItem(*item, i); // what was set, over what the archive holds
            item->save();
        }
        session->close();
    }
    auto session = m_root.open();
    const auto items = archive(*session)->allItems();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto item = items->item(static_cast<std::int64_t>(i));
        // Address items take their display name as subject on save, so the subject shows the
        // case's new name or the old "Alt i".
        EXPECT_EQ(item->subject(), cases[i].displayName.value_or("Alt " + std::to_string(i)));
        expectItem(*item, i);
    }
}

// statementKindName names the two runs after the bool parameter.
INSTANTIATE_TEST_SUITE_P(StatementKinds, StorePartlyChangedTest, ::testing::Bool(), statementKindName);

// An item handed out by index reads the rest of itself later: if it is gone by then, that is reported,
// as Save of a deleted item always was; what had been read stays readable.
TEST_F(StoreItemTest, ItemsDeletedAfterTheyWereHandedOutAreReported) {
    saveItems({"A", "B"});
    StoreOptions options = m_root.options();
    options.groupChanges = 1; // reads share no transaction: the deletions show at once
    auto session = TestRoot::open(options);
    const auto items = archive(*session)->allItems();
    // unread is handed out but not read further; read has its display name loaded right below.
    auto unread = items->item(0);
    auto read = items->item(1);
    EXPECT_EQ(read->displayName(), "B");
    {
        auto other = m_root.open(); // another program deletes both
        const auto theirs = archive(*other)->allItems();
        theirs->item(0)->remove();
        theirs->item(1)->remove();
        other->close();
    }
    // The subject was read when the item was handed out, so it is still there after the deletion.
    EXPECT_EQ(unread->subject(), "A");
    // The display name belongs to the part still to be read, and that part is gone.
    expectNoLongerExists([&] { unread->displayName(); });
    unread->setDisplayName("A2");
    EXPECT_THROW(unread->save(), core::Error);
    EXPECT_EQ(read->displayName(), "B");
    // City was never set on "B", so it reads null from what was already read.
    EXPECT_EQ(read->property(AddressProperty::City), core::Value());
    EXPECT_THROW(read->save(), core::Error);
    // Index 0 now points at a deleted item, so asking for it again throws.
    EXPECT_THROW(items->item(0), core::Error);
    session->close();
}

// A run overwrites the items it found by their keys without reading them first: what it does not set
// stays, only address items count as keyed, and an item deleted meanwhile shows when it is saved.
TEST_F(StoreItemTest, KeyedItemsAreOverwrittenUnreadAndOneDeletedMeanwhileFailsItsSave) {
    {
        auto session = m_root.open();
        auto items = archive(*session)->allItems();
        auto address = items->newItem(archive::ItemKind::Address);
        address->setDisplayName("A");
        address->setRecordKey("mark:1");
        address->setProperty(AddressProperty::City, core::Value("Bonn"));
        address->setProperty(AddressProperty::Company, core::Value("Meier GmbH"));
        address->save();
        auto log = items->newItem(archive::ItemKind::Log);
        log->setSubject("a log");
        log->setRecordKey("mark:2");
        log->save();
        session->close();
    }
    auto session = m_root.open();
    auto items = archive(*session)->allItems();
    // The log item also had a key set, but only address items count as keyed, so its key reads
    // empty.
    EXPECT_EQ(items->subjectsAndRecordKeys().recordKeys, (std::vector<std::string>{"mark:1", ""}));
    // keyedItem hands out the item at index 0 without reading it; saving it overwrites only what
    // was set on it.
    auto keyed = items->keyedItem(0);
    keyed->setDisplayName("A2");
    keyed->setProperty(AddressProperty::City, core::Value("Köln"));
    keyed->save();
    // The item is reread through a new collection, so the checks see what the save wrote.
    const auto saved = archive(*session)->allItems()->item(0);
    EXPECT_EQ(saved->subject(), "A2");
    EXPECT_EQ(saved->property(AddressProperty::City), core::Value("Köln"));
    // Company was not set on the keyed item, so the value from before stays.
    EXPECT_EQ(saved->property(AddressProperty::Company), core::Value("Meier GmbH"));
    EXPECT_EQ(saved->recordKey(), "mark:1");

    // A second handle to the same keyed item is taken before the item is deleted through saved, so
    // its save must report the deletion.
    auto gone = items->keyedItem(0);
    saved->remove();
    gone->setDisplayName("A3");
    expectNoLongerExists([&] { gone->save(); });
    session->close();
}

TEST_F(StoreItemTest, IndexesStayStableAfterDeleteAndNewItemsComeLast) {
    saveItems({"A", "B", "C", "D", "E"});
    auto session = m_root.open();
    auto store = archive(*session);
    const auto items = store->allItems();
    items->item(1)->remove();
    items->item(4)->remove(); // the newest item: its id must not come back for a new one
    // The count keeps the deleted slots: a collection does not shrink when its items are removed.
    EXPECT_EQ(items->count(), 5);
    EXPECT_EQ(items->item(3)->displayName(), "D");
    EXPECT_THROW(items->item(1), core::Error); // deleted through this collection: refused, no crash
    // Deleted slots show an empty subject, and the order of the rest is kept.
    EXPECT_EQ(items->subjects(), (std::vector<std::string>{"A", "", "C", "D", ""}));

    const auto after = store->allItems();
    // A new collection holds only what is left, in the same order.
    EXPECT_EQ(displayNames(*after), (std::vector<std::string>{"A", "C", "D"}));

    auto fresh = after->newItem(archive::ItemKind::Address);
    fresh->setDisplayName("F");
    fresh->save();
    // Slot 4 stays refused even though F was saved after it: the new item does not take the
    // deleted item's place.
    EXPECT_THROW(items->item(4), core::Error);
    const auto latest = store->allItems();
    ASSERT_EQ(latest->count(), after->count() + 1);
    // The new item comes last, at index after->count(), which is 3.
    EXPECT_EQ(latest->item(after->count())->displayName(), "F");
    EXPECT_EQ(after->count(), 3); // a collection already read does not grow
    session->close();

    saveItems({"G"}); // ids keep growing across sessions too
    session = m_root.open();
    EXPECT_EQ(displayNames(*archive(*session)->allItems()), (std::vector<std::string>{"A", "C", "D", "F", "G"}));
}

TEST_F(StoreItemTest, AllItemsShowsWhatAnotherWriterCommitted) {
    saveItems({"A"});
    auto session = m_root.open();
    auto store = archive(*session);
    const auto before = store->allItems();
    EXPECT_EQ(before->count(), 1);
    saveItems({"B"}); // another session: a connection of its own, as another program has
    auto mine = before->newItem(archive::ItemKind::Address);
    mine->setDisplayName("C");
    mine->save(); // opens a group: the next AllItems is taken within it
    // The new collection shows B, committed by the other session, next to A and this session's own
    // C.
    EXPECT_EQ(displayNames(*store->allItems()), (std::vector<std::string>{"A", "B", "C"}));
    session->close();
}

TEST_F(StoreItemTest, DeletingEveryItemThroughOneCollectionEmptiesTheArchive) {
    saveItems({"A", "B", "C"});
    auto session = m_root.open();
    auto store = archive(*session);
    const auto items = store->allItems();
    // count() is read on every pass, but it stays 3, since removing items does not shrink the
    // collection.
    for (std::int64_t i = 0; i < items->count(); ++i) {
        items->item(i)->remove();
    }
    EXPECT_EQ(store->allItems()->count(), 0);
    session->close();
}

TEST_F(StoreItemTest, LogItemsGoIntoTheTicAndKeepTheirSubject) {
    {
        auto session = m_root.open();
        auto log = session->logArchive()->allItems()->newItem(archive::ItemKind::Log);
        log->setSubject("Protokoll Korvex");
        // The CRLF line breaks and the non-ASCII letters must come back byte for byte.
        log->setPlainText("ODBC-Definition: \r\n12 Datensätze übertragen.\r\nZielarchiv TIC: x");
        log->save();
        session->close();
    }
    // The log archive's file lies in the TIC folder directly under the root.
    EXPECT_TRUE(fs::exists(m_root.root() / "TIC" / kArchiveFileName));
    auto session = m_root.open();
    const auto log = session->logArchive()->allItems()->item(0);
    EXPECT_EQ(log->kind(), archive::ItemKind::Log);
    EXPECT_EQ(log->subject(), "Protokoll Korvex");
    EXPECT_EQ(log->plainText(), "ODBC-Definition: \r\n12 Datensätze übertragen.\r\nZielarchiv TIC: x");
}

TEST_F(StoreItemTest, RefusedCallsRaiseTheServerErrors) {
    saveItems({"A"});
    auto session = m_root.open();
    const auto items = archive(*session)->allItems();
    struct Case {
        const char* name;
        std::function<void()> call;
        std::int32_t number;
    };
    // With one saved item, index 1 is past the end. Casting 3 to ItemKind gives a kind the store
    // does not accept. Deleting an item that was never saved counts as a server error.
    const Case cases[] = {
        {"PreferredType above 5", [&] { items->newItem(archive::ItemKind::Address)->setPreferredType(6); },
         core::errors::InvalidPropertyValue},
        {"PreferredType below 0", [&] { items->newItem(archive::ItemKind::Address)->setPreferredType(-1); },
         core::errors::InvalidPropertyValue},
        {"index past the end", [&] { items->item(1); }, core::errors::SubscriptOutOfRange},
        {"negative index", [&] { items->item(-1); }, core::errors::SubscriptOutOfRange},
        {"unknown item kind", [&] { items->newItem(static_cast<archive::ItemKind>(3)); },
         core::errors::InvalidProcedureCall},
        {"delete of an unsaved item", [&] { items->newItem(archive::ItemKind::Address)->remove(); },
         core::errors::ServerError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // A call that returns normally is a failure; otherwise the error number must match the
            // case.
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.number(), c.number);
        }
    }
}

TEST_F(StoreItemTest, EveryCallAfterLogoffFails) {
    saveItems({"A"});
    auto session = m_root.open();
    auto store = archive(*session);
    const auto items = store->allItems();
    auto item = items->item(0);
    // After close, every handle that came from the session fails, and so does a second close.
    session->close();
    EXPECT_THROW(store->allItems(), core::Error);
    EXPECT_THROW(item->save(), core::Error);
    EXPECT_THROW(items->item(0), core::Error);
    EXPECT_THROW(session->openArchive("ARCHIVE/USER/a"), core::Error);
    EXPECT_THROW(session->davidRoot(), core::Error);
    EXPECT_THROW(session->close(), core::Error);
}

TEST_F(StoreItemTest, SessionReportsRootUserAndDescription) {
    // A LocalServer made from the same options opens a session with write access directly, without
    // the fixture.
    LocalServer api(m_root.options());
    const auto session = api.open(archive::Access::Write);
    EXPECT_EQ(session->davidRoot(), m_root.root().string());
    // The user is the login name taken from the process environment, and it must not be empty.
    EXPECT_EQ(session->user(), loginName(os::processEnvironment));
    EXPECT_FALSE(session->user().empty());
    EXPECT_NE(api.description().find("Korvex local archive store"), std::string::npos);
}

} // namespace
} // namespace korvex::localstore::test
