/*
 * Writes a Card back as text: contentLine checks and assembles each property into one unfolded
 * line, appendFolded cuts it into CR LF lines of at most 75 octets, and serialiseCard adds the
 * card's own BEGIN and END around them, which parseCard drops on reading. A failed check throws an
 * InternalError naming the property.
 */
#include "backends/carddav/vcard/CardWriter.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/Utf8.h"

#include <algorithm>

namespace korvex::vcard {

namespace {

// Octets of a line, not counting its CR LF.
constexpr std::size_t kLineOctets = 75;

[[noreturn]] void refuse(const Property& property, std::string_view what) {
    throw core::Error(core::errors::InternalError, "vCard property " + property.name + ": " + std::string(what));
}

bool isName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

void appendParameterValue(std::string& out, const Property& property, std::string_view value) {
    // A quote cannot be escaped inside a parameter value and a line break cannot be carried, so
    // both are refused.
    if (hasLineBreak(value) || value.find('"') != std::string_view::npos) {
        refuse(property, "a parameter value holds a line break or a quote");
    }
    // Values holding , ; or : are quoted, since read back plain they would end at that character.
    const bool quoted = value.find_first_of(":;,") != std::string_view::npos;
    if (quoted) {
        out += '"';
    }
    out += value;
    if (quoted) {
        out += '"';
    }
}

std::string contentLine(const Property& property) {
    if (!isName(property.name) || (!property.group.empty() && !isName(property.group))) {
        refuse(property, "not a vCard name");
    }
    if (hasLineBreak(property.value)) {
        refuse(property, "the value holds a line break");
    }
    std::string line;
    if (!property.group.empty()) {
        line += property.group + '.';
    }
    line += property.name;
    for (const auto& parameter : property.parameters) {
        if (!isName(parameter.name)) {
            refuse(property, "a parameter name is not a vCard name");
        }
        // Each parameter is written as NAME=values, so bare 2.1 parameters come out as TYPE=HOME.
        line += ';' + parameter.name + '=';
        for (std::size_t i = 0; i < parameter.values.size(); ++i) {
            if (i > 0) {
                line += ',';
            }
            appendParameterValue(line, property, parameter.values[i]);
        }
    }
    line += ':';
    line += property.value;
    return line;
}

// Continuation lines start with a space, which counts towards their 75 octets.
void appendFolded(std::string& out, std::string_view line) {
    std::size_t pos = 0;
    std::size_t room = kLineOctets;
    // Whole UTF-8 sequences are added while they fit. A 160-octet ASCII line gives 75 octets, then
    // a space and 74, then a space and the last 11.
    while (line.size() - pos > room) {
        std::size_t end = pos;
        while (end < line.size()) {
            const std::size_t length = encoding::decodeUtf8(line, end).length;
            if (end + length - pos > room) {
                break;
            }
            end += length;
        }
        out.append(line.substr(pos, end - pos));
        out += "\r\n ";
        pos = end;
        room = kLineOctets - 1;
    }
    out.append(line.substr(pos));
    out += "\r\n";
}

} // namespace

std::string serialiseCard(const Card& card) {
    std::string out = "BEGIN:VCARD\r\n";
    for (const auto& property : card.properties) {
        appendFolded(out, contentLine(property));
    }
    out += "END:VCARD\r\n";
    return out;
}

} // namespace korvex::vcard
