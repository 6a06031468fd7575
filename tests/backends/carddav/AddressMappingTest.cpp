#include "backends/carddav/AddressMapping.h"

#include "backends/carddav/vcard/CardParser.h"
#include "backends/carddav/vcard/CardWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace korvex::vcard;
using namespace korvex::carddav;
using korvex::core::AddressProperty;
using korvex::core::kAddressPropertyCount;

namespace {

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

AddressCard everyField(const std::string& text) {
    AddressCard address;
    address.displayName = text + " display";
    for (std::size_t i = 0; i < kAddressPropertyCount; ++i) {
        address.fields[i] = text + " " + std::to_string(i);
    }
    address.preferredType = 5;
    address.categories = {text, "Kunden"};
    address.plainText = text + " plain";
    return address;
}

AddressCard emptyAgainstUnset() {
    AddressCard address;
    address.field(AddressProperty::FirstName) = "";
    address.field(AddressProperty::Title) = "Dr.";
    address.field(AddressProperty::Street) = "";
    address.field(AddressProperty::City) = "Köln";
    address.field(AddressProperty::Company) = "";
    address.field(AddressProperty::Notes) = "";
    address.field(AddressProperty::AltEMail) = "";
    address.preferredType = -1;
    address.categories = {""};
    address.plainText = "";
    return address;
}

// A card another client wrote: foreign properties of the names Korvex uses, a photo, X- properties,
// and Korvex's own properties from an earlier run with other values.
const char* const kForeignCard = "BEGIN:VCARD\r\n"
                                 "VERSION:4.0\r\n"
                                 "UID:urn:uuid:0f3c\r\n"
                                 "FN:Old\r\n"
                                 "N:Old;Name;A,B;;Jr.\r\n"
                                 "TEL;TYPE=home:+1 555\r\n"
                                 "TEL;TYPE=work,voice;X-KORVEX=office:+49 old\r\n"
                                 "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMD\r\n"
                                 " BAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/yQ==\r\n"
                                 "item1.X-ABLABEL:_$!<Other>!$_\r\n"
                                 "EMAIL:private@example.org\r\n"
                                 "CATEGORIES:Friends\r\n"
                                 "ADR;TYPE=home:;;Elsewhere 2;Paris;;75001;FR\r\n"
                                 "ORG:Old Company;Sales\r\n"
                                 "NOTE:old note\r\n"
                                 "X-KORVEX-SALUTATION:Hallo\r\n"
                                 "X-SOCIALPROFILE;TYPE=twitter:https://x.example/old\r\n"
                                 "END:VCARD\r\n";

bool isKorvexs(const Property& property) {
    for (const std::string_view name : {"FN", "N", "ORG", "BDAY", "NOTE"}) {
        if (property.name == name) {
            return true;
        }
    }
    return property.name.starts_with("X-KORVEX") || property.hasParameter("X-KORVEX");
}

std::vector<Property> foreignOf(const Card& card) {
    std::vector<Property> foreign;
    for (const auto& property : card.properties) {
        if (!isKorvexs(property)) {
            foreign.push_back(property);
        }
    }
    return foreign;
}

struct RoundTrip {
    std::string name;
    AddressCard address;
};

void PrintTo(const RoundTrip& roundTrip, std::ostream* out) {
    *out << roundTrip.name;
}

class AddressRoundTrip : public testing::TestWithParam<RoundTrip> {};

} // namespace

TEST_P(AddressRoundTrip, ReadsBackWhatWasAppliedThroughTheCardText) {
    const AddressCard& address = GetParam().address;
    const Card bases[] = {Card{}, parseCard(kForeignCard), newCard(everyField("x"), "u", Version::V3_0)};
    for (const auto& base : bases) {
        Card card = base;
        applyOwned(card, address, true);
        const Card written = parseCard(serialiseCard(card));
        EXPECT_EQ(readOwned(written), address);
        EXPECT_TRUE(sameOwned(written, address, true));
        EXPECT_EQ(foreignOf(written), foreignOf(base));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressRoundTrip,
    testing::Values(RoundTrip{"plain", everyField("Text")},
                    RoundTrip{"separators", everyField("a,b;c\\d\\,e\\n f\nnext line,")},
                    RoundTrip{"long_umlauts", everyField(std::string(70, 'x') + "äöüß€😀" + repeated("ä", 30))},
                    RoundTrip{"empty_is_not_unset", emptyAgainstUnset()}, RoundTrip{"nothing_set", AddressCard{}}),
    [](const testing::TestParamInfo<RoundTrip>& param) { return param.param.name; });

TEST(AddressMapping, KeepsForeignPropertiesAndTheirOrder) {
    const Card base = parseCard(kForeignCard);
    Card card = base;
    EXPECT_TRUE(applyOwned(card, everyField("neu"), true));
    EXPECT_EQ(foreignOf(card), foreignOf(base));
    // The N suffix and the ORG unit are not Korvex's.
    const AddressCard address = readOwned(card);
    EXPECT_EQ(card.properties[3].value, "neu 1;neu 0;neu 2;neu 4;Jr.");
    EXPECT_EQ(card.properties[11].value, "neu 6;Sales");
    EXPECT_EQ(address.field(AddressProperty::PhoneOffice), "neu 13");
}

TEST(AddressMapping, WithoutClearMissingLeavesFieldsWithoutAValueAlone) {
    AddressCard update;
    update.displayName = "New";
    update.field(AddressProperty::FirstName) = "Eva";
    update.field(AddressProperty::PhoneOffice) = "+49 new";
    for (const bool clearMissing : {false, true}) {
        Card card = parseCard(kForeignCard);
        applyOwned(card, update, clearMissing);
        const AddressCard address = readOwned(card);
        EXPECT_EQ(address.displayName, "New");
        EXPECT_EQ(address.field(AddressProperty::FirstName), "Eva");
        EXPECT_EQ(address.field(AddressProperty::PhoneOffice), "+49 new");
        const auto kept = [&](std::optional<std::string> old) { return clearMissing ? std::nullopt : old; };
        EXPECT_EQ(address.field(AddressProperty::LastName), kept("Old"));
        EXPECT_EQ(address.field(AddressProperty::MiddleInitial), kept("A,B"));
        EXPECT_EQ(address.field(AddressProperty::Company), kept("Old Company"));
        EXPECT_EQ(address.field(AddressProperty::Notes), kept("old note"));
        EXPECT_EQ(address.field(AddressProperty::Salutation), kept("Hallo"));
    }
}

TEST(AddressMapping, ACardThatAlreadyHoldsTheValuesIsNotWrittenAgain) {
    AddressCard address = everyField("Zeile\r\nzwei");
    Card card = newCard(address, "u", Version::V4_0);
    setRevision(card, std::chrono::system_clock::now() + std::chrono::hours(24));
    EXPECT_TRUE(sameOwned(card, address, true));
    AddressCard nothingSet;
    nothingSet.displayName = address.displayName;
    nothingSet.categories = address.categories;
    EXPECT_TRUE(sameOwned(card, nothingSet, false));
    address.field(AddressProperty::Notes) = "changed";
    EXPECT_FALSE(sameOwned(card, address, true));

    // Escapes another writer chose differently, or not at all, stay as they are.
    const Card foreign = parseCard("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:a\\:b\r\nN:M;Hans,Peter;;;\r\n"
                                   "NOTE:C:\\temp\r\nEND:VCARD\r\n");
    AddressCard same;
    same.displayName = "a\\:b";
    same.field(AddressProperty::LastName) = "M";
    same.field(AddressProperty::FirstName) = "Hans,Peter";
    same.field(AddressProperty::Notes) = "C:\\temp";
    Card copy = foreign;
    EXPECT_FALSE(applyOwned(copy, same, true));
    EXPECT_EQ(copy, foreign);
}

TEST(AddressMapping, NewCardWritesVersionProductUidRevisionAndTypedProperties) {
    AddressCard address;
    address.displayName = "Jürgen Müller";
    address.field(AddressProperty::FirstName) = "Jürgen";
    address.field(AddressProperty::LastName) = "Müller";
    address.field(AddressProperty::PhoneOffice) = "+49 30 1234";
    address.field(AddressProperty::AltEMail) = "j@example.org";
    address.field(AddressProperty::Birthday) = "1970-01-02";
    address.categories = {"Kunden", "A, B"};
    address.preferredType = 5;
    const auto now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} + std::chrono::hours(13) +
                     std::chrono::minutes(13) + std::chrono::seconds(49);
    EXPECT_EQ(serialiseCard(newCard(address, "abc", Version::V3_0, now)),
              "BEGIN:VCARD\r\n"
              "VERSION:3.0\r\n"
              "PRODID:-//Korvex//Korvex//EN\r\n"
              "UID:abc\r\n"
              "REV:20261213T131349Z\r\n"
              "N:Müller;Jürgen;;;\r\n"
              "FN:Jürgen Müller\r\n"
              "BDAY:1970-01-02\r\n"
              "TEL;TYPE=work,voice;X-KORVEX=office:+49 30 1234\r\n"
              "EMAIL;TYPE=internet,pref;X-KORVEX=email2:j@example.org\r\n"
              "CATEGORIES;X-KORVEX=categories:Kunden,A\\, B\r\n"
              "X-KORVEX-PREFERRED-TYPE:5\r\n"
              "END:VCARD\r\n");
    const Card v4 = newCard(address, "abc", Version::V4_0, now);
    EXPECT_EQ(v4.properties.front().value, "4.0");
    EXPECT_EQ(readOwned(v4), address);
}

namespace {

// Every phone and e-mail Korvex writes, so that each preferred-address code has its property.
AddressCard everyNumber() {
    AddressCard address;
    address.displayName = "Anna Adler";
    for (const auto field :
         {AddressProperty::PhoneOffice, AddressProperty::FaxNumber, AddressProperty::AltFaxNumber,
          AddressProperty::EMail, AddressProperty::VoiceBox, AddressProperty::SMSNumber, AddressProperty::AltEMail}) {
        address.field(field) = "value " + std::to_string(static_cast<int>(field));
    }
    return address;
}

// The values of the properties that carry the preference mark of `version`.
std::vector<std::string> preferred(const Card& card, Version version) {
    std::vector<std::string> values;
    for (const auto& property : card.properties) {
        const auto types = property.parameterValues("TYPE");
        const bool marked = version == Version::V4_0 ? property.hasParameter("PREF")
                                                     : std::find(types.begin(), types.end(), "pref") != types.end();
        if (marked) {
            values.push_back(property.value);
        }
    }
    return values;
}

} // namespace

// Clients show the preferred e-mail or number by the vCard's own mark, not by Korvex's X- property.
TEST(AddressMapping, ThePreferredAddressCarriesTheMarkClientsShowAndTheMarkMovesWithTheCode) {
    const std::pair<std::int16_t, AddressProperty> codes[] = {
        {0, AddressProperty::FaxNumber}, {1, AddressProperty::AltFaxNumber}, {2, AddressProperty::EMail},
        {3, AddressProperty::VoiceBox},  {4, AddressProperty::SMSNumber},    {5, AddressProperty::AltEMail}};
    for (const Version version : {Version::V3_0, Version::V4_0}) {
        AddressCard address = everyNumber();
        address.preferredType = 2;
        Card card = newCard(address, "u", version);
        // Another client's own preference is not Korvex's to take away.
        card.properties.push_back(
            parseCard("BEGIN:VCARD\r\nTEL;TYPE=home,pref;PREF=1:+1 555\r\nEND:VCARD\r\n").properties.front());
        for (const auto& [code, field] : codes) {
            address.preferredType = code;
            applyOwned(card, address, true);
            const Card written = parseCard(serialiseCard(card));
            EXPECT_EQ(preferred(written, version), (std::vector<std::string>{*address.field(field), "+1 555"}))
                << "code " << code << (version == Version::V4_0 ? " in 4.0" : " in 3.0");
            EXPECT_EQ(readOwned(written).preferredType, code);
            EXPECT_TRUE(sameOwned(written, address, true));
        }
        // A preferred address without a value marks nothing.
        address.field(AddressProperty::AltEMail).reset();
        applyOwned(card, address, true);
        EXPECT_EQ(preferred(card, version), std::vector<std::string>{"+1 555"});
    }
}

// What Korvex wrote, as khard 0.18 writes it back after a user added a nickname (vdirsyncer, Radicale):
// every property rebuilt from khard's own model, Korvex's markers gone, URL without its type, and in
// 4.0 the numbers as tel: URIs.
const char* const kKhardEdited3 = "BEGIN:VCARD\r\n"
                                  "VERSION:3.0\r\n"
                                  "PRODID:-//Korvex//Korvex//EN\r\n"
                                  "UID:aaaa-1111\r\n"
                                  "ADR;TYPE=work:;;Hauptstr. 1;Bonn;NRW;53111;Deutschland\r\n"
                                  "CATEGORIES:Kunden,Import\r\n"
                                  "EMAIL;TYPE=internet:anna2@example.org\r\n"
                                  "EMAIL;TYPE=internet,pref:anna@example.org\r\n"
                                  "FN:Anna Adler\r\n"
                                  "N:Adler;Anna;;;\r\n"
                                  "NICKNAME:Anni\r\n"
                                  "NOTE:Zeile 1\\nZeile 2\r\n"
                                  "ORG:Adler GmbH\r\n"
                                  "REV:20261214T020524Z\r\n"
                                  "TEL;TYPE=cell:+49 170 1\r\n"
                                  "TEL;TYPE=home,voice:+49 228 2\r\n"
                                  "TEL;TYPE=work,fax:+49 228 9\r\n"
                                  "TEL;TYPE=work,voice:+49 228 1\r\n"
                                  "URL:https://example.org\r\n"
                                  "X-KORVEX-KEY:K1\r\n"
                                  "X-KORVEX-PREFERRED-TYPE:2\r\n"
                                  "END:VCARD\r\n";
const char* const kKhardEdited4 = "BEGIN:VCARD\r\n"
                                  "VERSION:4.0\r\n"
                                  "PRODID:-//Korvex//Korvex//EN\r\n"
                                  "UID:bbbb-2222\r\n"
                                  "ADR;TYPE=work:;;Hauptstr. 1;Bonn;NRW;53111;Deutschland\r\n"
                                  "CATEGORIES:Kunden,Import\r\n"
                                  "EMAIL;TYPE=internet:anna2@example.org\r\n"
                                  "EMAIL;PREF=1;TYPE=internet:anna@example.org\r\n"
                                  "FN:Anna Adler\r\n"
                                  "N:Adler;Anna;;;\r\n"
                                  "NOTE:Zeile 1\\nZeile 2\r\n"
                                  "ORG:Adler GmbH\r\n"
                                  "REV:20261214T020527Z\r\n"
                                  "TEL;TYPE=cell;VALUE=uri:tel:+49 170 1\r\n"
                                  "TEL;TYPE=home,voice;VALUE=uri:tel:+49 228 2\r\n"
                                  "TEL;TYPE=work,fax;VALUE=uri:tel:+49 228 9\r\n"
                                  "TEL;TYPE=work,voice;VALUE=uri:tel:+49 228 1\r\n"
                                  "URL:https://example.org\r\n"
                                  "X-KORVEX-KEY:K2\r\n"
                                  "X-KORVEX-PREFERRED-TYPE:2\r\n"
                                  "END:VCARD\r\n";

AddressCard annaAsWritten() {
    AddressCard address;
    address.displayName = "Anna Adler";
    address.field(AddressProperty::LastName) = "Adler";
    address.field(AddressProperty::FirstName) = "Anna";
    address.field(AddressProperty::Company) = "Adler GmbH";
    address.field(AddressProperty::Street) = "Hauptstr. 1";
    address.field(AddressProperty::City) = "Bonn";
    address.field(AddressProperty::State) = "NRW";
    address.field(AddressProperty::ZipCode) = "53111";
    address.field(AddressProperty::Country) = "Deutschland";
    address.field(AddressProperty::WebSite) = "https://example.org";
    address.field(AddressProperty::PhoneOffice) = "+49 228 1";
    address.field(AddressProperty::PhonePrivate) = "+49 228 2";
    address.field(AddressProperty::PhoneMobile) = "+49 170 1";
    address.field(AddressProperty::EMail) = "anna@example.org";
    address.field(AddressProperty::AltEMail) = "anna2@example.org";
    address.field(AddressProperty::FaxNumber) = "+49 228 9";
    address.field(AddressProperty::Notes) = "Zeile 1\nZeile 2";
    address.categories = {"Kunden", "Import"};
    address.preferredType = 2;
    return address;
}

std::map<std::string, int> valueCounts(const Card& card) {
    std::map<std::string, int> counts;
    for (const auto& property : card.properties) {
        if (property.name == "TEL" || property.name == "EMAIL" || property.name == "ADR" || property.name == "URL" ||
            property.name == "CATEGORIES") {
            ++counts[property.name + ":" + property.value];
        }
    }
    return counts;
}

TEST(AddressMapping, AfterAClientDroppedTheMarkersEqualValuesAreTakenBackNotDoubled) {
    for (const char* text : {kKhardEdited3, kKhardEdited4}) {
        Card card = parseCard(text);
        AddressCard address = annaAsWritten();
        address.recordKey = readOwned(card).recordKey;
        const std::size_t properties = card.properties.size();
        EXPECT_TRUE(applyOwned(card, address, true)) << "the markers are put back";
        EXPECT_EQ(card.properties.size(), properties) << serialiseCard(card);
        for (const auto& [value, count] : valueCounts(card)) {
            EXPECT_EQ(count, 1) << value;
        }
        const Card written = parseCard(serialiseCard(card));
        EXPECT_EQ(readOwned(written).field(AddressProperty::PhoneOffice), "+49 228 1");
        EXPECT_EQ(readOwned(written).field(AddressProperty::WebSite), "https://example.org");
        EXPECT_EQ(readOwned(written).categories, address.categories);
        EXPECT_TRUE(sameOwned(written, address, true)) << "the next run writes nothing";
    }
}

// The source changed since Korvex last wrote the card: what it wrote then tells its own property.
TEST(AddressMapping, AfterAClientDroppedTheMarkersWhatWasWrittenLastTellsKorvexsOwnValue) {
    const AddressCard last = annaAsWritten();
    AddressCard now = last;
    now.field(AddressProperty::PhoneOffice) = "+49 228 100";
    now.categories = {"Kunden"};
    Card card = parseCard(kKhardEdited3);
    applyOwned(card, now, true, &last);
    const auto counts = valueCounts(card);
    EXPECT_EQ(counts.count("TEL:+49 228 1"), 0u) << serialiseCard(card);
    EXPECT_EQ(counts.count("TEL:+49 228 100"), 1u);
    EXPECT_EQ(counts.count("CATEGORIES:Kunden"), 1u);
    EXPECT_EQ(counts.count("CATEGORIES:Kunden,Import"), 0u);

    // Without that knowledge the old value is another client's: kept, and Korvex's new one added.
    Card unknown = parseCard(kKhardEdited3);
    applyOwned(unknown, now, true);
    EXPECT_EQ(valueCounts(unknown).count("TEL:+49 228 1"), 1u);
    EXPECT_EQ(valueCounts(unknown).count("TEL:+49 228 100"), 1u);
}

// A server (Radicale) rewrites a card: sorted properties, upper-cased parameter names, a group, a
// quoted parameter value, LF line ends. Korvex still finds its own properties.
TEST(AddressMapping, FindsItsOwnPropertiesInACardTheServerRewrote) {
    const std::string text = "BEGIN:VCARD\n"
                             "VERSION:3.0\n"
                             "item1.ADR;TYPE=WORK;X-KORVEX=address:;;Hauptstr. 1;Berlin;;10115;DE\n"
                             "item1.X-ABLABEL:Büro\n"
                             "EMAIL;TYPE=INTERNET;X-KORVEX=email:a@example.org\n"
                             "FN:Müller\\, Jürgen\n"
                             "N:Müller;Jürgen;;;\n"
                             "TEL;TYPE=\"WORK,VOICE\";X-KORVEX=OFFICE:+49 30 1234\n"
                             "UID:3b1c\n"
                             "END:VCARD\n";
    const Card card = parseCard(text);
    const AddressCard address = readOwned(card);
    EXPECT_EQ(address.displayName, "Müller, Jürgen");
    EXPECT_EQ(address.field(AddressProperty::PhoneOffice), "+49 30 1234");
    EXPECT_EQ(address.field(AddressProperty::City), "Berlin");
    EXPECT_EQ(address.field(AddressProperty::EMail), "a@example.org");
    EXPECT_TRUE(sameOwned(card, address, true));
}
