#pragma once

#include "StoreTestRoot.h"

#include "backends/local/ArchiveDatabase.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvex::localstore::test {

// A value of every kind an item holds, each for another property; Null: never written.
inline std::vector<std::pair<core::AddressProperty, core::Value>> valuesOfEveryKind() {
    using core::AddressProperty;
    return {
        {AddressProperty::LastName, core::Value("Meier")},
        {AddressProperty::FirstName, core::Value("")},
        {AddressProperty::MiddleInitial, core::Value()},
        {AddressProperty::Birthday, core::Value(core::Date{1970, 5, 17})},
        {AddressProperty::Title, core::Value(core::Timestamp{{2001, 2, 3}, 4, 5, 6, 789})},
        {AddressProperty::ZipCode, core::Value(std::int64_t{-12345678901})},
        {AddressProperty::City, core::Value(3.25)},
        {AddressProperty::Country, core::Value(core::Decimal{"-1234.50"})},
        {AddressProperty::State, core::Value(core::Bytes{0, 1, 255})},
        {AddressProperty::Company, core::Value("Müller & Söhne\r\nGmbH")},
        {AddressProperty::Notes, core::Value(std::string("with\0zero", 9))},
        // Outside the four-digit range the text of a date is made another way; it must read back alike.
        {AddressProperty::Street, core::Value(core::Date{12345, 12, 31})},
        {AddressProperty::WebSite, core::Value(core::Date{0, 1, 1})},
        {AddressProperty::PhoneOffice, core::Value(core::Timestamp{{9999, 12, 31}, 23, 59, 59, 999999999})},
        {AddressProperty::PhonePrivate, core::Value(core::Timestamp{{-44, 3, 15}, 0, 0, 0, 0})},
    };
}

// Creates as many items as a session keeps UPDATE statements for and changes each of them once, each
// with a set of fields of its own that no test changes otherwise (PlainText among them): the session's
// later changes of other sets of fields go through the statement for any set.
inline void changeAsManySetsOfFieldsAsAreKept(archive::ItemCollection& items) {
    using core::AddressProperty;
    constexpr AddressProperty kProperties[] = {AddressProperty::PhoneMobile, AddressProperty::AltEMail,
                                               AddressProperty::FaxNumber,   AddressProperty::AltFaxNumber,
                                               AddressProperty::VoiceBox,    AddressProperty::SMSNumber};
    static_assert(ArchiveDatabase::kUpdateStatementsKept <= std::size_t{1} << std::size(kProperties));
    for (std::size_t set = 0; set < ArchiveDatabase::kUpdateStatementsKept; ++set) {
        auto item = items.newItem(archive::ItemKind::Address);
        item->setDisplayName("filler " + std::to_string(set));
        item->save();
        item->setPlainText("filler");
        for (std::size_t bit = 0; bit < std::size(kProperties); ++bit) {
            if ((set >> bit) & 1u) {
                item->setProperty(kProperties[bit], core::Value("x"));
            }
        }
        item->save();
    }
}

// Names the cases of a test run once without and once after changeAsManySetsOfFieldsAsAreKept.
inline std::string statementKindName(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "ForAnySet" : "OwnStatement";
}

// One empty archive, ARCHIVE/USER/a, under a David root of its own.
class OneArchiveTest : public ::testing::Test {
protected:
    std::unique_ptr<archive::Archive> archive(LocalArchiveSession& session) {
        return session.openArchive("ARCHIVE/USER/a");
    }

    // Saves address items with the given display names, in order.
    void saveItems(std::initializer_list<const char*> names) {
        auto session = m_root.open();
        auto items = archive(*session)->allItems();
        for (const char* name : names) {
            auto item = items->newItem(archive::ItemKind::Address);
            item->setDisplayName(name);
            item->save();
        }
        session->close();
    }

    static std::vector<std::string> displayNames(const archive::ItemCollection& items) {
        std::vector<std::string> names;
        for (std::int64_t i = 0; i < items.count(); ++i) {
            names.push_back(items.item(i)->displayName());
        }
        return names;
    }

    TestRoot m_root;
    fs::path m_folder = m_root.makeArchive("ARCHIVE/USER/a");
};

} // namespace korvex::localstore::test
