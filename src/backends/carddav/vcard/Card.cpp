/*
 * Helpers for the parameter list of a property; names are compared exactly, so callers pass them
 * upper-case, as the parser stores them.
 */
#include "backends/carddav/vcard/Card.h"

#include <algorithm>
#include <iterator>

namespace korvex::vcard {

std::vector<std::string> Property::parameterValues(std::string_view parameterName) const {
    std::vector<std::string> values;
    for (const auto& parameter : parameters) {
        if (parameter.name == parameterName) {
            // Repeated parameters add up: TYPE=work;TYPE=voice gives {work, voice}.
            values.insert(values.end(), parameter.values.begin(), parameter.values.end());
        }
    }
    return values;
}

bool Property::hasParameter(std::string_view parameterName) const {
    return std::any_of(parameters.begin(), parameters.end(),
                       [&](const Parameter& p) { return p.name == parameterName; });
}

void Property::setParameter(std::string_view parameterName, std::vector<std::string> values) {
    const auto first =
        std::find_if(parameters.begin(), parameters.end(), [&](const Parameter& p) { return p.name == parameterName; });
    // The index of the first match is taken before erasing. Nothing before it is erased, so it
    // stays valid, and with no match it equals the size, which appends. Example: TYPE, PREF, TYPE
    // set to {home} gives TYPE=home, PREF.
    const auto place = std::distance(parameters.begin(), first);
    std::erase_if(parameters, [&](const Parameter& p) { return p.name == parameterName; });
    if (values.empty()) {
        return;
    }
    parameters.insert(parameters.begin() + place, Parameter{std::string(parameterName), std::move(values)});
}

} // namespace korvex::vcard
