#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace korvex::core {

// The 23 properties of an address item besides its display name, in the order item composition
// writes them.
enum class AddressProperty {
    FirstName,
    LastName,
    MiddleInitial,
    Salutation,
    Title,
    Birthday,
    Company,
    Street,
    ZipCode,
    City,
    Country,
    State,
    WebSite,
    PhoneOffice,
    PhonePrivate,
    PhoneMobile,
    EMail,
    AltEMail,
    FaxNumber,
    AltFaxNumber,
    VoiceBox,
    SMSNumber,
    Notes,
};

constexpr std::size_t kAddressPropertyCount = 23;

inline constexpr std::array<std::string_view, kAddressPropertyCount> kAddressPropertyNames = {
    "FirstName", "LastName", "MiddleInitial", "Salutation",   "Title",    "Birthday",    "Company",      "Street",
    "ZipCode",   "City",     "Country",       "State",        "WebSite",  "PhoneOffice", "PhonePrivate", "PhoneMobile",
    "EMail",     "AltEMail", "FaxNumber",     "AltFaxNumber", "VoiceBox", "SMSNumber",   "Notes",
};

constexpr std::string_view propertyName(AddressProperty property) {
    return kAddressPropertyNames[static_cast<std::size_t>(property)];
}

// One of the 24 address fields a source column can be linked to. The display name is the one field
// without an AddressProperty: it is the item's DisplayName (and, once saved, its Subject).
struct AddressField {
    std::string_view german;
    std::string_view english;
    std::string_view stem;
    std::string_view itemProperty;
    std::optional<AddressProperty> property;

    // The label shown in `language`: English only for exactly "ENGLISH".
    std::string_view label(std::string_view language) const { return language == "ENGLISH" ? english : german; }
};

constexpr std::size_t kAddressFieldCount = 24;

inline constexpr std::array<AddressField, kAddressFieldCount> kAddressFields = {{
    {"Vorname", "Firstname", "vfirstname", "FirstName", AddressProperty::FirstName},
    {"2.Vorname", "Middlename", "vmiddleinitial", "MiddleInitial", AddressProperty::MiddleInitial},
    {"Nachname", "Lastname", "vlastname", "LastName", AddressProperty::LastName},
    {"Angezeigter_Name", "Display_Name", "vdisplayname", "DisplayName", std::nullopt},
    {"Anrede", "Salutation", "vsalutation", "Salutation", AddressProperty::Salutation},
    {"Titel", "Title", "vtitle", "Title", AddressProperty::Title},
    {"Geburtsdatum", "Birthday", "vbirthday", "Birthday", AddressProperty::Birthday},
    {"Firma", "Company", "vcompany", "Company", AddressProperty::Company},
    {"Strasse", "Street", "vstreet", "Street", AddressProperty::Street},
    {"PLZ", "Zipcode", "vzipcode", "ZipCode", AddressProperty::ZipCode},
    {"Ort", "City", "vcity", "City", AddressProperty::City},
    {"Land", "Country", "vcountry", "Country", AddressProperty::Country},
    {"Bundesland", "State", "vstate", "State", AddressProperty::State},
    {"Homepage", "Website", "vwebsite", "WebSite", AddressProperty::WebSite},
    {"Telefon_Geschäftlich", "Phone_Office", "vphoneoffice", "PhoneOffice", AddressProperty::PhoneOffice},
    {"Telefon_Privat", "Phone_Private", "vphoneprivate", "PhonePrivate", AddressProperty::PhonePrivate},
    {"Telefon_Mobil", "Phone_Mobile", "vphonemobile", "PhoneMobile", AddressProperty::PhoneMobile},
    {"eMail", "eMail", "vemail", "EMail", AddressProperty::EMail},
    {"2.eMail", "2.eMail", "valtemail", "AltEMail", AddressProperty::AltEMail},
    {"Fax", "Fax", "vfaxnumber", "FaxNumber", AddressProperty::FaxNumber},
    {"2.Fax", "2.Fax", "valtfaxnumber", "AltFaxNumber", AddressProperty::AltFaxNumber},
    {"Voice-Box", "Voice-Box", "vvoivebox", "VoiceBox", AddressProperty::VoiceBox},
    {"SMS/Pager", "SMS/Pager", "vsmsnumber", "SMSNumber", AddressProperty::SMSNumber},
    {"Zusatz", "Notes", "vnotes", "Notes", AddressProperty::Notes},
}};

constexpr std::size_t kDisplayNameField = 3;

// The field whose German or English label is exactly `label` (whole, case-sensitive), as an index
// into kAddressFields.
std::optional<std::size_t> fieldByLabel(std::string_view label);

} // namespace korvex::core
