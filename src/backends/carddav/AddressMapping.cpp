/*
 * Maps an AddressCard onto the properties of a vCard and back, leaving alone every property Korvex
 * does not own. kSlots describes each owned property: its name, marker role, TYPE values, layout,
 * and which components carry which members. readOwned reads the first owned property of each slot.
 * applyOwned adds, rewrites or removes owned properties in slot order and reports whether the card
 * changed. Properties that lost their X-KORVEX marker are taken back when they hold what is
 * written now or was written last. sameOwned runs applyOwned on a copy, and newCard builds a fresh
 * card around it.
 */
#include "backends/carddav/AddressMapping.h"

#include "backends/carddav/vcard/TextValue.h"
#include "core/IsoDate.h"
#include "encoding/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace korvex::carddav {

using vcard::Card;
using vcard::escapeText;
using vcard::normaliseLineBreaks;
using vcard::Parameter;
using vcard::Property;
using vcard::splitRaw;
using vcard::unescapeText;
using vcard::Version;

namespace {

using core::AddressProperty;
using encoding::equalsIgnoringAsciiCase;

// Korvex marks the properties it owns among others of the same name (TEL, EMAIL, ADR, URL, CATEGORIES)
// with this parameter and a role; a group would do for all but CATEGORIES, which servers refuse grouped.
constexpr std::string_view kMarker = "X-KORVEX";
// The fields of a structured value (N, ORG, ADR) that are set to empty text: an empty component alone
// cannot tell them from fields that are not set.
constexpr std::string_view kEmptyFields = "X-KORVEX-EMPTY";

// AddressCard members that are not one of the 23 fields.
enum class Extra { None, DisplayName, PreferredType, PlainText, RecordKey };

// Ties one component of a slot's value to one AddressCard member: `field` names an address field,
// otherwise `extra` names the other member; `component` is the index among the ';'-separated
// components, 0 for a Text slot.
struct Part {
    std::size_t component;
    std::optional<AddressProperty> field;
    Extra extra = Extra::None;
};

enum class Layout {
    Text,  // the whole value is one text
    Parts, // components separated by ';', some of them Korvex's
    List,  // texts separated by ','
};

// A slot with a role owns only top-level properties whose marker holds exactly that role, so
// several TEL and EMAIL slots can share a name; a slot without a role owns every top-level
// property of its name and uses the first.
struct Slot {
    std::string_view name;
    // The marker's value; empty: the first property of that name is Korvex's, whoever wrote it.
    std::string_view role;
    // TYPE values of a property Korvex adds. Never bare types: some servers drop them.
    std::string_view types;
    Layout layout;
    // How many components a structured value has: N 5, ORG 1 (and any units), ADR 7.
    std::size_t components;
    // Empty for CATEGORIES, whose List layout reads into `categories` instead of through parts.
    std::vector<Part> parts;
    // N stays even without a value: 3.0 requires it.
    bool kept = false;
    // The preferred-address code that marks this property as the preferred one (TEL, EMAIL).
    std::optional<std::int16_t> preferredCode = std::nullopt;
};

// The whole mapping, in the order Korvex adds properties to a card.
const std::vector<Slot> kSlots = {
    {"FN", "", "", Layout::Text, 0, {{0, std::nullopt, Extra::DisplayName}}},
    {"N",
     "",
     "",
     Layout::Parts,
     5,
     {{0, AddressProperty::LastName},
      {1, AddressProperty::FirstName},
      {2, AddressProperty::MiddleInitial},
      {3, AddressProperty::Title}},
     true},
    {"X-KORVEX-SALUTATION", "", "", Layout::Text, 0, {{0, AddressProperty::Salutation}}},
    {"BDAY", "", "", Layout::Text, 0, {{0, AddressProperty::Birthday}}},
    {"ORG", "", "", Layout::Parts, 1, {{0, AddressProperty::Company}}},
    {"ADR",
     "address",
     "work",
     Layout::Parts,
     7,
     {{2, AddressProperty::Street},
      {3, AddressProperty::City},
      {4, AddressProperty::State},
      {5, AddressProperty::ZipCode},
      {6, AddressProperty::Country}}},
    {"URL", "web", "work", Layout::Text, 0, {{0, AddressProperty::WebSite}}},
    {"TEL", "office", "work,voice", Layout::Text, 0, {{0, AddressProperty::PhoneOffice}}},
    {"TEL", "private", "home,voice", Layout::Text, 0, {{0, AddressProperty::PhonePrivate}}},
    {"TEL", "mobile", "cell", Layout::Text, 0, {{0, AddressProperty::PhoneMobile}}},
    {"EMAIL", "email", "internet", Layout::Text, 0, {{0, AddressProperty::EMail}}, false, 2},
    {"EMAIL", "email2", "internet", Layout::Text, 0, {{0, AddressProperty::AltEMail}}, false, 5},
    {"TEL", "fax", "work,fax", Layout::Text, 0, {{0, AddressProperty::FaxNumber}}, false, 0},
    {"TEL", "fax2", "fax", Layout::Text, 0, {{0, AddressProperty::AltFaxNumber}}, false, 1},
    {"TEL", "voicebox", "msg", Layout::Text, 0, {{0, AddressProperty::VoiceBox}}, false, 3},
    {"TEL", "pager", "pager", Layout::Text, 0, {{0, AddressProperty::SMSNumber}}, false, 4},
    {"NOTE", "", "", Layout::Text, 0, {{0, AddressProperty::Notes}}},
    {"CATEGORIES", "categories", "", Layout::List, 0, {}},
    {"X-KORVEX-PREFERRED-TYPE", "", "", Layout::Text, 0, {{0, std::nullopt, Extra::PreferredType}}},
    {"X-KORVEX-PLAINTEXT", "", "", Layout::Text, 0, {{0, std::nullopt, Extra::PlainText}}},
    {"X-KORVEX-KEY", "", "", Layout::Text, 0, {{0, std::nullopt, Extra::RecordKey}}},
};

// One VERSION property of exactly "4.0" anywhere in the card, nested cards included, makes it 4.0;
// anything else is handled as 3.0.
bool isVersion4(const Card& card) {
    return std::any_of(card.properties.begin(), card.properties.end(),
                       [](const Property& property) { return property.name == "VERSION" && property.value == "4.0"; });
}

bool isPref(std::string_view type) {
    return equalsIgnoringAsciiCase(type, "pref");
}

// Clients show the preferred e-mail or number by TYPE=pref (3.0) or PREF=1 (4.0): exactly one of
// Korvex's properties carries it, the one the preferred-address code names.
bool markPreferred(Property& property, bool preferred, bool version4) {
    // Returns whether the property changed, so one already marked or unmarked as wanted is left
    // untouched. Under 4.0 only the presence of PREF counts, whatever its value.
    if (version4) {
        if (property.hasParameter("PREF") == preferred) {
            return false;
        }
        property.setParameter("PREF", preferred ? std::vector<std::string>{"1"} : std::vector<std::string>{});
        return true;
    }
    // Under 3.0 pref is one TYPE value among the others, matched ignoring case; marking the values
    // work and voice gives work, voice, pref, and unmarking removes every pref however it is
    // spelled.
    std::vector<std::string> types = property.parameterValues("TYPE");
    const bool marked = std::any_of(types.begin(), types.end(), isPref);
    if (marked == preferred) {
        return false;
    }
    if (preferred) {
        types.emplace_back("pref");
    } else {
        std::erase_if(types, isPref);
    }
    property.setParameter("TYPE", std::move(types));
    return true;
}

// Nullopt means the member is not set. The display name always yields text, possibly empty, and
// the preferred type is written as its decimal number, e.g. 2 as "2".
std::optional<std::string> memberText(const AddressCard& address, const Part& part) {
    if (part.field) {
        return address.field(*part.field);
    }
    switch (part.extra) {
    case Extra::DisplayName:
        return address.displayName;
    case Extra::PreferredType:
        if (address.preferredType) {
            return std::to_string(*address.preferredType);
        }
        return std::nullopt;
    case Extra::PlainText:
        return address.plainText;
    case Extra::RecordKey:
        return address.recordKey;
    case Extra::None:
        break;
    }
    return std::nullopt;
}

// Accepts only text that is wholly a decimal int16: "5" gives 5, while " 5", "5x" or "40000" give
// nullopt.
std::optional<std::int16_t> parseShort(std::string_view text) {
    std::int16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The inverse of memberText. Missing text clears the member, except the display name, which
// becomes empty text; a preferred type that does not parse becomes unset.
void setMember(AddressCard& address, const Part& part, std::optional<std::string> text) {
    if (part.field) {
        address.field(*part.field) = std::move(text);
        return;
    }
    switch (part.extra) {
    case Extra::DisplayName:
        address.displayName = text.value_or("");
        break;
    case Extra::PreferredType:
        address.preferredType = text ? parseShort(*text) : std::nullopt;
        break;
    case Extra::PlainText:
        address.plainText = std::move(text);
        break;
    case Extra::RecordKey:
        address.recordKey = std::move(text);
        break;
    case Extra::None:
        break;
    }
}

bool hasRole(const Property& property, std::string_view role) {
    // A property belongs to the role only when it carries exactly one marker value equal to the
    // role, ignoring case; a property with two marker values matches no role.
    const auto values = property.parameterValues(kMarker);
    return values.size() == 1 && equalsIgnoringAsciiCase(values.front(), role);
}

// The top-level properties called `name` that `keep` takes, in card order: a card nested in an old
// AGENT is foreign.
template <typename Keep>
std::vector<std::size_t> topLevel(const Card& card, std::string_view name, Keep keep) {
    std::vector<std::size_t> indices;
    // depth counts BEGIN/END pairs, so everything between a nested BEGIN and its END is skipped;
    // clamping at zero keeps a stray END from hiding the rest of the card. Names are compared
    // exactly as stored.
    int depth = 0;
    for (std::size_t i = 0; i < card.properties.size(); ++i) {
        const Property& property = card.properties[i];
        if (property.name == "BEGIN") {
            ++depth;
        } else if (property.name == "END") {
            depth = std::max(depth - 1, 0);
        } else if (depth == 0 && property.name == name && keep(property)) {
            indices.push_back(i);
        }
    }
    return indices;
}

std::vector<std::size_t> ownedBy(const Card& card, const Slot& slot) {
    // With an empty role every top-level property of the name is owned, marked or not.
    return topLevel(card, slot.name,
                    [&slot](const Property& property) { return slot.role.empty() || hasRole(property, slot.role); });
}

// A marked slot's properties that carry no marker at all: another client's, or Korvex's own that a
// client stripped of its marker.
std::vector<std::size_t> unmarked(const Card& card, const Slot& slot) {
    return topLevel(card, slot.name, [](const Property& property) { return !property.hasParameter(kMarker); });
}

void eraseAll(Card& card, const std::vector<std::size_t>& indices) {
    // Erases from the last index back, so the earlier, ascending indices from topLevel still point
    // at the same properties.
    for (auto i = indices.rbegin(); i != indices.rend(); ++i) {
        card.properties.erase(card.properties.begin() + static_cast<std::ptrdiff_t>(*i));
    }
}

// Removes the further properties of a marked slot: they are Korvex's own duplicates.
bool eraseDuplicates(Card& card, const Slot& slot, std::vector<std::size_t> indices) {
    // For a slot without a role, further properties of its name are left in place; with a role,
    // the first is kept and the rest go. Takes the indices by value because it drops the first
    // one.
    if (slot.role.empty() || indices.size() < 2) {
        return false;
    }
    indices.erase(indices.begin());
    eraseAll(card, indices);
    return true;
}

// "work,voice" gives work and voice; an empty string gives no values rather than one empty value.
std::vector<std::string> splitValues(std::string_view types) {
    std::vector<std::string> values;
    if (types.empty()) {
        return values;
    }
    for (const auto part : splitRaw(types, ',')) {
        values.emplace_back(part);
    }
    return values;
}

// No group and an empty value, which the caller fills in; TYPE comes before the marker.
Property newProperty(const Slot& slot) {
    Property property{"", std::string(slot.name), {}, ""};
    if (!slot.types.empty()) {
        property.parameters.push_back({"TYPE", splitValues(slot.types)});
    }
    if (!slot.role.empty()) {
        property.parameters.push_back({std::string(kMarker), {std::string(slot.role)}});
    }
    return property;
}

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

std::vector<std::string> readList(const Property& property) {
    // Splits the raw value on ',' first and unescapes each piece afterwards.
    std::vector<std::string> values;
    for (const auto part : splitRaw(property.value, ',')) {
        values.push_back(unescapeText(part));
    }
    return values;
}

// Case is ignored, so field names in X-KORVEX-EMPTY match however a client rewrote them.
bool listed(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& listedName) { return equalsIgnoringAsciiCase(listedName, name); });
}

// Only the members this slot maps are touched, so reading several slots into one AddressCard
// builds it up slot by slot.
void readSlot(AddressCard& address, const Slot& slot, const Property& property) {
    switch (slot.layout) {
    case Layout::Text:
        setMember(address, slot.parts.front(), unescapeText(property.value));
        break;
    case Layout::Parts: {
        const auto raw = splitRaw(property.value, ';');
        const auto empty = property.parameterValues(kEmptyFields);
        for (const auto& part : slot.parts) {
            // A component past the end of the value reads as empty. An empty component leaves its
            // member unset unless X-KORVEX-EMPTY names that field. For N:Doe;;;; naming only the
            // first-name field, LastName becomes Doe, FirstName becomes empty text, and
            // MiddleInitial and Title stay unset.
            const std::string_view component = part.component < raw.size() ? raw[part.component] : "";
            if (!component.empty()) {
                setMember(address, part, unescapeText(component));
            } else if (listed(empty, core::propertyName(*part.field))) {
                setMember(address, part, "");
            }
        }
        break;
    }
    case Layout::List:
        address.categories = readList(property);
        break;
    }
}

// Unset text removes every owned property. If nothing is owned, a new property is added at the
// card's end. Otherwise the first is rewritten only when its unescaped value differs, so an equal
// value keeps its existing escaping.
bool applyText(Card& card, const Slot& slot, const std::optional<std::string>& text) {
    const auto indices = ownedBy(card, slot);
    if (!text) {
        eraseAll(card, indices);
        return !indices.empty();
    }
    if (indices.empty()) {
        auto property = newProperty(slot);
        property.value = escapeText(*text);
        card.properties.push_back(std::move(property));
        return true;
    }
    bool changed = false;
    Property& property = card.properties[indices.front()];
    if (unescapeText(property.value) != *text) {
        property.value = escapeText(*text);
        changed = true;
    }
    return eraseDuplicates(card, slot, indices) || changed;
}

// Compares the unescaped list in order, so the same categories in another order rewrite the
// property; an empty list removes every owned one.
bool applyList(Card& card, const Slot& slot, const std::vector<std::string>& values) {
    const auto indices = ownedBy(card, slot);
    if (values.empty()) {
        eraseAll(card, indices);
        return !indices.empty();
    }
    std::vector<std::string> escaped;
    for (const auto& value : values) {
        escaped.push_back(escapeText(value));
    }
    if (indices.empty()) {
        auto property = newProperty(slot);
        property.value = joined(escaped, ',');
        card.properties.push_back(std::move(property));
        return true;
    }
    bool changed = false;
    Property& property = card.properties[indices.front()];
    if (readList(property) != values) {
        property.value = joined(escaped, ',');
        changed = true;
    }
    return eraseDuplicates(card, slot, indices) || changed;
}

// Components no part maps, such as ADR's post-office box and extended address or ORG's units, are
// kept. The value is padded to the slot's count, so N:Doe grows to five components.
bool applyParts(Card& card, const Slot& slot, const AddressCard& address) {
    auto indices = ownedBy(card, slot);
    const bool anySet = std::any_of(slot.parts.begin(), slot.parts.end(),
                                    [&](const Part& part) { return memberText(address, part).has_value(); });
    // Nothing owned and nothing to write: the card stays as it is.
    if (indices.empty() && !anySet) {
        return false;
    }
    if (indices.empty()) {
        card.properties.push_back(newProperty(slot));
        indices.push_back(card.properties.size() - 1);
    }
    Property& property = card.properties[indices.front()];
    std::vector<std::string> components;
    for (const auto part : splitRaw(property.value, ';')) {
        components.emplace_back(part);
    }
    components.resize(std::max(components.size(), slot.components));
    bool componentsChanged = false;
    std::vector<std::string> emptyFields;
    for (const auto& part : slot.parts) {
        const auto text = memberText(address, part);
        // An unset member and one set to empty text both write an empty component; only the latter
        // is named in X-KORVEX-EMPTY, which lets readSlot tell them apart.
        const std::string wanted = text.value_or("");
        if (text && text->empty()) {
            emptyFields.emplace_back(core::propertyName(*part.field));
        }
        if (unescapeText(components[part.component]) != wanted) {
            components[part.component] = escapeText(wanted);
            componentsChanged = true;
        }
    }
    // Every component counts, unmapped ones included, so a property that still holds e.g. a
    // post-office box is kept.
    const bool allEmpty = std::all_of(components.begin(), components.end(), [](auto& c) { return c.empty(); });
    // A lone property of Korvex's without any value goes; a foreign second ORG would otherwise move up.
    if (!anySet && allEmpty && !slot.kept && (!slot.role.empty() || indices.size() == 1)) {
        eraseAll(card, indices);
        return true;
    }
    bool changed = false;
    if (componentsChanged) {
        property.value = joined(components, ';');
        changed = true;
    }
    // The parameter follows the fields set to empty text, in part order, and is rewritten only
    // when that list differs.
    if (property.parameterValues(kEmptyFields) != emptyFields) {
        property.setParameter(kEmptyFields, emptyFields);
        changed = true;
    }
    return eraseDuplicates(card, slot, indices) || changed;
}

// Only slots with a preferred code take part. Each owned property is marked when its code equals
// the wanted type and unmarked otherwise, so an unset type unmarks them all; type 5 marks the
// email2 EMAIL and clears pref from the rest.
bool applyPreferred(Card& card, std::optional<std::int16_t> preferredType) {
    const bool version4 = isVersion4(card);
    bool changed = false;
    for (const auto& slot : kSlots) {
        if (!slot.preferredCode) {
            continue;
        }
        for (const std::size_t index : ownedBy(card, slot)) {
            changed = markPreferred(card.properties[index], slot.preferredCode == preferredType, version4) || changed;
        }
    }
    return changed;
}

// A 4.0 TEL as a tel: URI (khard writes numbers so) as the plain text Korvex writes.
Property withPlainNumber(Property property) {
    // Only a TEL with a single VALUE of uri and a value longer than "tel:" changes: tel:+123
    // becomes +123 and VALUE is cleared. Anything else is returned as it came.
    const auto value = property.parameterValues("VALUE");
    if (property.name == "TEL" && value.size() == 1 && equalsIgnoringAsciiCase(value.front(), "uri") &&
        property.value.size() > 4 && equalsIgnoringAsciiCase(std::string_view(property.value).substr(0, 4), "tel:")) {
        property.value.erase(0, 4);
        property.setParameter("VALUE", {});
    }
    return property;
}

// Whether `property` read as `slot` holds what `address` has for it, and anything at all.
bool holdsSame(const Slot& slot, const Property& property, const AddressCard& address) {
    // Reads the property into a scratch AddressCard, comparing only the members the slot maps.
    // Categories compare as sorted lists, so order does not matter here. A match where both sides
    // are empty does not count.
    AddressCard read;
    readSlot(read, slot, withPlainNumber(property));
    if (slot.layout == Layout::List) {
        auto held = read.categories;
        auto wanted = address.categories;
        std::sort(held.begin(), held.end());
        std::sort(wanted.begin(), wanted.end());
        return !wanted.empty() && held == wanted;
    }
    bool any = false;
    for (const auto& part : slot.parts) {
        const std::string wanted = memberText(address, part).value_or("");
        if (memberText(read, part).value_or("") != wanted) {
            return false;
        }
        any = any || !wanted.empty();
    }
    return any;
}

std::vector<std::string> typesWithoutPref(const Property& property) {
    // Lowercased, without pref, and sorted, so TYPE=WORK,pref,VOICE compares equal to the slot's
    // sorted work,voice.
    std::vector<std::string> types;
    for (const std::string& type : property.parameterValues("TYPE")) {
        for (const auto part : splitRaw(type, ',')) {
            if (!isPref(part)) {
                std::string lower(part);
                std::transform(lower.begin(), lower.end(), lower.begin(), encoding::asciiLower);
                types.push_back(std::move(lower));
            }
        }
    }
    std::sort(types.begin(), types.end());
    return types;
}

// Clients that rebuild a card from their own model (khard, for one) drop parameters they do not know,
// Korvex's marker among them. An unmarked property of the slot's name that holds what Korvex writes now
// or wrote last is Korvex's own: taking it back, marked, keeps a second copy of the value off the card.
// One of the slot's own types is taken first.
bool adoptUnmarked(Card& card, const Slot& slot, const std::vector<const AddressCard*>& owners) {
    // Only a marked slot that owns nothing yet adopts, so an existing marked property always wins
    // over an unmarked one.
    if (slot.role.empty() || !ownedBy(card, slot).empty()) {
        return false;
    }
    std::vector<std::string> slotTypes = splitValues(slot.types);
    std::sort(slotTypes.begin(), slotTypes.end());
    std::optional<std::size_t> taken;
    for (const std::size_t i : unmarked(card, slot)) {
        const Property& property = card.properties[i];
        const bool same = std::any_of(owners.begin(), owners.end(), [&](const AddressCard* owner) {
            return owner != nullptr && holdsSame(slot, property, *owner);
        });
        if (!same) {
            continue;
        }
        // A matching property whose types equal the slot's is taken at once; without one, the
        // first matching property in card order is kept.
        if (typesWithoutPref(property) == slotTypes) {
            taken = i;
            break;
        }
        taken = taken.value_or(i);
    }
    if (!taken) {
        return false;
    }
    Property& adopted = card.properties[*taken];
    // The tel: URI becomes plain text as it is adopted, so the applySlot that follows compares
    // like with like instead of rewriting the number.
    adopted = withPlainNumber(std::move(adopted));
    adopted.setParameter(kMarker, {std::string(slot.role)});
    return true;
}

// Text slots take their single part's member; Parts slots read the whole address; List slots take
// the categories.
bool applySlot(Card& card, const Slot& slot, const AddressCard& address) {
    switch (slot.layout) {
    case Layout::Text:
        return applyText(card, slot, memberText(address, slot.parts.front()));
    case Layout::Parts:
        return applyParts(card, slot, address);
    case Layout::List:
        return applyList(card, slot, address.categories);
    }
    return false;
}

// A card holds line breaks as LF only; comparing with what it holds needs the same.
AddressCard normalised(AddressCard address) {
    // preferredType is a number and needs no normalising.
    address.displayName = normaliseLineBreaks(address.displayName);
    for (auto& field : address.fields) {
        if (field) {
            field = normaliseLineBreaks(*field);
        }
    }
    for (auto& category : address.categories) {
        category = normaliseLineBreaks(category);
    }
    if (address.plainText) {
        address.plainText = normaliseLineBreaks(*address.plainText);
    }
    if (address.recordKey) {
        address.recordKey = normaliseLineBreaks(*address.recordKey);
    }
    return address;
}

// `top` where it has a value, `base` elsewhere.
AddressCard overlaid(AddressCard base, const AddressCard& top) {
    // displayName and categories have no unset state, so they always come from `top`, even when
    // empty.
    base.displayName = top.displayName;
    base.categories = top.categories;
    for (std::size_t i = 0; i < top.fields.size(); ++i) {
        if (top.fields[i]) {
            base.fields[i] = top.fields[i];
        }
    }
    if (top.preferredType) {
        base.preferredType = top.preferredType;
    }
    if (top.plainText) {
        base.plainText = top.plainText;
    }
    if (top.recordKey) {
        base.recordKey = top.recordKey;
    }
    return base;
}

std::string revisionText(std::chrono::system_clock::time_point now) {
    const auto t = core::utcTimestamp(now);
    char text[64];
    // A basic ISO 8601 UTC timestamp, YYYYMMDDTHHMMSSZ; the buffer is far larger than its 16
    // characters.
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", t.date.year, t.date.month, t.date.day, t.hour,
                  t.minute, t.second);
    return text;
}

} // namespace

AddressCard readOwned(const Card& card) {
    // Members of slots with no owned property stay unset, and displayName stays empty.
    AddressCard address;
    for (const auto& slot : kSlots) {
        const auto indices = ownedBy(card, slot);
        if (!indices.empty()) {
            readSlot(address, slot, card.properties[indices.front()]);
        }
    }
    return address;
}

bool applyOwned(Card& card, const AddressCard& address, bool clearMissing, const AddressCard* lastWritten) {
    // With clearMissing, unset members remove their properties. Without it, unset members keep
    // what the card holds now, so only set members are written. lastWritten may be null; it only
    // serves as a second candidate when adopting.
    AddressCard wanted = normalised(address);
    if (!clearMissing) {
        wanted = overlaid(readOwned(card), wanted);
    }
    // Asked once: a card as Korvex left it, the common case, has nothing to take back.
    const bool adopting = missesMarks(card);
    bool changed = false;
    // Adopting runs before applying within each slot, so an adopted property is then updated in
    // place rather than a second copy being added.
    for (const auto& slot : kSlots) {
        if (adopting) {
            changed = adoptUnmarked(card, slot, {&wanted, lastWritten}) || changed;
        }
        changed = applySlot(card, slot, wanted) || changed;
    }
    // Preferred marks are set last, once every TEL and EMAIL property the address needs exists.
    return applyPreferred(card, wanted.preferredType) || changed;
}

bool missesMarks(const Card& card) {
    return std::any_of(kSlots.begin(), kSlots.end(), [&](const Slot& slot) {
        // True when some marked slot owns nothing but an unmarked property of its name is there,
        // i.e. something could be adopted.
        return !slot.role.empty() && ownedBy(card, slot).empty() && !unmarked(card, slot).empty();
    });
}

bool sameOwned(const Card& card, const AddressCard& address, bool clearMissing) {
    // Works on a copy, so the card itself is untouched: true when applying would change nothing.
    Card copy = card;
    return !applyOwned(copy, address, clearMissing);
}

void setRevision(Card& card, std::chrono::system_clock::time_point now) {
    // A slot without a role takes every top-level REV; only the first is updated, and any further
    // ones stay.
    const Slot revision{"REV", "", "", Layout::Text, 0, {}};
    const auto indices = ownedBy(card, revision);
    if (indices.empty()) {
        // A new REV goes at the end of the card.
        card.properties.push_back({"", "REV", {}, revisionText(now)});
    } else {
        card.properties[indices.front()].value = revisionText(now);
    }
}

Card newCard(const AddressCard& address, const std::string& uid, Version version,
             std::chrono::system_clock::time_point now) {
    Card card;
    card.properties.push_back({"", "VERSION", {}, version == Version::V4_0 ? "4.0" : "3.0"});
    card.properties.push_back({"", "PRODID", {}, "-//Korvex//Korvex//EN"});
    card.properties.push_back({"", "UID", {}, escapeText(uid)});
    setRevision(card, now);
    // Under 3.0 an empty five-component N goes in first; the kept N slot then fills it and never
    // removes it, even with no name. Under 4.0, N is added only when a name field is set.
    if (version == Version::V3_0) {
        card.properties.push_back({"", "N", {}, ";;;;"});
    }
    applyOwned(card, address, true);
    return card;
}

} // namespace korvex::carddav
