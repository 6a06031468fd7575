#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex::vcard {

enum class Version { V3_0, V4_0 };

// One parameter of a property. Names are kept upper-case (they are case-insensitive); values as written,
// without the quotes around them.
struct Parameter {
    std::string name;
    std::vector<std::string> values;
    bool operator==(const Parameter&) const = default;
};

// One content line. `value` is the raw text after the colon: still escaped, so a property nobody
// changed is written back exactly as it came (only quoted-printable and foreign charsets are decoded
// on reading, because they cannot be written back into a 3.0 or 4.0 card).
struct Property {
    std::string group;
    std::string name;
    std::vector<Parameter> parameters;
    std::string value;
    bool operator==(const Property&) const = default;

    // The values of every parameter called `parameterName` (upper-case), in order.
    std::vector<std::string> parameterValues(std::string_view parameterName) const;
    bool hasParameter(std::string_view parameterName) const;
    // Replaces every parameter called `parameterName` by one with `values` at the place of the first; appends it
    // when there was none. An empty `values` removes the parameter.
    void setParameter(std::string_view parameterName, std::vector<std::string> values);
};

// The properties between BEGIN:VCARD and END:VCARD, in the order of the card. A card nested in an old
// AGENT property stays in the list with its own BEGIN and END lines.
struct Card {
    std::vector<Property> properties;
    bool operator==(const Card&) const = default;
};

} // namespace korvex::vcard
