/*
 * Reads a single vCard: the text is cut into physical lines, joined into logical lines (folds and
 * quoted-printable soft breaks), and each logical line is taken apart into a Property. parseCard
 * keeps a stack of open BEGIN names to check nesting, drops the outermost BEGIN:VCARD and
 * END:VCARD, and keeps nested ones as properties. decodeValue turns each ordinary value into
 * UTF-8. A fault throws a ServerError with the number of the physical line where the logical line
 * starts.
 */
#include "backends/carddav/vcard/CardParser.h"

#include "backends/carddav/vcard/Charset.h"
#include "backends/carddav/vcard/QuotedPrintable.h"
#include "backends/carddav/vcard/TextValue.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/AsciiCase.h"
#include "encoding/Windows1252.h"

#include <algorithm>
#include <optional>

namespace korvex::vcard {

namespace {

using encoding::equalsIgnoringAsciiCase;

struct Line {
    std::string text;
    std::size_t number;
};

[[noreturn]] void fail(std::size_t line, std::string_view what) {
    throw core::Error(core::errors::ServerError, "vCard line " + std::to_string(line) + ": " + std::string(what));
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// CR LF counts as one break, a lone CR or LF as one each: A CR LF B CR C LF gives A, B, C. Empty
// lines between breaks stay, so the numbering keeps to the text; a last break adds no empty line.
std::vector<std::string_view> physicalLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string_view readName(std::string_view line, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < line.size() && isNameChar(line[pos])) {
        ++pos;
    }
    return line.substr(start, pos - start);
}

// A content line taken apart, or the reason it is not one.
struct ContentLine {
    Property property;
    std::string error;
};

// One parameter value at `pos`: quoted (and then followed by , ; or :) or plain.
std::optional<std::string> readParameterValue(std::string_view line, std::size_t& pos, std::string& error) {
    // A quoted value ends at the next quote, with no escapes inside, so TYPE="a,b":x gives a,b;
    // pos is left just past the closing quote.
    if (pos < line.size() && line[pos] == '"') {
        const auto close = line.find('"', pos + 1);
        if (close == std::string_view::npos) {
            error = "a parameter value has no closing quote";
            return std::nullopt;
        }
        std::string value(line.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        if (pos < line.size() && line[pos] != ',' && line[pos] != ';' && line[pos] != ':') {
            error = "text follows a quoted parameter value";
            return std::nullopt;
        }
        return value;
    }
    // A plain value ends at the first , ; or : and may be empty, as in TYPE=:x.
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ',' && line[pos] != ';' && line[pos] != ':') {
        if (line[pos] == '"') {
            error = "a quote inside a parameter value";
            return std::nullopt;
        }
        ++pos;
    }
    return std::string(line.substr(start, pos - start));
}

// 2.1 writes bare parameters: the encodings are ENCODING values, anything else a TYPE.
Parameter bareParameter(std::string_view value) {
    // The bare name becomes the value as written, not upper-cased: ;HOME gives TYPE=HOME and
    // ;quoted-printable gives ENCODING=quoted-printable, which the encoding checks still find
    // since they ignore case.
    for (const std::string_view encoding : {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT"}) {
        if (equalsIgnoringAsciiCase(value, encoding)) {
            return {"ENCODING", {std::string(value)}};
        }
    }
    return {"TYPE", {std::string(value)}};
}

std::optional<Parameter> readParameter(std::string_view line, std::size_t& pos, std::string& error) {
    const auto name = readName(line, pos);
    if (name.empty()) {
        error = "a parameter without a name";
        return std::nullopt;
    }
    // No '=' after the name marks a bare 2.1 parameter.
    if (pos >= line.size() || line[pos] != '=') {
        return bareParameter(name);
    }
    Parameter parameter{upper(name), {}};
    do {
        // Skips the '=' on the first pass and each ',' after it: TYPE=work,home gives two values.
        ++pos;
        auto value = readParameterValue(line, pos, error);
        if (!value) {
            return std::nullopt;
        }
        parameter.values.push_back(std::move(*value));
    } while (pos < line.size() && line[pos] == ',');
    return parameter;
}

ContentLine parseContentLine(std::string_view line) {
    ContentLine result;
    Property& property = result.property;
    std::size_t pos = 0;
    auto name = readName(line, pos);
    // A dot after the first name makes it the group: item1.TEL gives group item1 and name TEL.
    if (pos < line.size() && line[pos] == '.') {
        property.group = std::string(name);
        ++pos;
        name = readName(line, pos);
    }
    // Only one group level is allowed: a.b.TEL stops at the second dot and is rejected.
    if (name.empty() || (!property.group.empty() && pos < line.size() && line[pos] == '.')) {
        result.error = "not a property name";
        return result;
    }
    property.name = upper(name);
    while (pos < line.size() && line[pos] == ';') {
        ++pos;
        auto parameter = readParameter(line, pos, result.error);
        if (!parameter) {
            return result;
        }
        property.parameters.push_back(std::move(*parameter));
    }
    if (pos >= line.size() || line[pos] != ':') {
        result.error = "no colon after the name and parameters of " + property.name;
        return result;
    }
    // Everything after this colon is the raw value, further colons included, still escaped.
    property.value = std::string(line.substr(pos + 1));
    return result;
}

bool hasEncoding(const Property& property, std::initializer_list<std::string_view> names) {
    const auto values = property.parameterValues("ENCODING");
    return std::any_of(values.begin(), values.end(), [&](const std::string& value) {
        return std::any_of(names.begin(), names.end(),
                           [&](std::string_view name) { return equalsIgnoringAsciiCase(value, name); });
    });
}

bool isQuotedPrintable(const Property& property) {
    return hasEncoding(property, {"QUOTED-PRINTABLE"});
}

bool isBase64(const Property& property) {
    // Quoted-printable takes precedence, so a property naming both is never treated as base64.
    return !isQuotedPrintable(property) && hasEncoding(property, {"B", "BASE64"});
}

// Joins folded lines (a line starting with a space or tab continues the previous one, less that one
// character) and the soft line breaks of quoted-printable values (a line ending in '=').
std::vector<Line> logicalLines(std::string_view text) {
    const auto physical = physicalLines(text);
    std::vector<Line> lines;
    for (std::size_t i = 0; i < physical.size();) {
        Line line{std::string(physical[i]), i + 1};
        ++i;
        while (i < physical.size()) {
            // A trailing '=' is a soft break only on a quoted-printable property, checked by
            // parsing the line joined so far; the '=' goes and the next physical line is added
            // whole. Otherwise a line starting with a space or tab is a fold and loses just that
            // character.
            if (!line.text.empty() && line.text.back() == '=' &&
                isQuotedPrintable(parseContentLine(line.text).property)) {
                line.text.pop_back();
                line.text += physical[i++];
            } else if (!physical[i].empty() && (physical[i][0] == ' ' || physical[i][0] == '\t')) {
                line.text += physical[i++].substr(1);
            } else {
                break;
            }
        }
        // Blank lines are dropped, so they never count as text after END:VCARD.
        if (!trimmed(line.text).empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::string escapedLineBreaks(std::string_view text) {
    std::string out;
    // Decoded text may hold real line breaks, which a raw value cannot carry and the writer
    // refuses: after CR LF and CR become LF, each LF is written as backslash n, so a, CR LF, b
    // comes out as a, backslash, n, b.
    for (const char c : normaliseLineBreaks(text)) {
        if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Leaves every value UTF-8 and free of the encodings 3.0 and 4.0 do not know; base64 stays untouched.
void decodeValue(Property& property, std::size_t line) {
    // Parameter values that are not UTF-8 are read as Windows-1252.
    for (auto& parameter : property.parameters) {
        for (auto& value : parameter.values) {
            if (!isUtf8(value)) {
                value = encoding::cp1252ToUtf8(value);
            }
        }
    }
    // Base64 data stays byte for byte; no charset conversion is applied to it.
    if (isBase64(property)) {
        return;
    }
    const bool quotedPrintable = isQuotedPrintable(property);
    const auto charsets = property.parameterValues("CHARSET");
    // With neither quoted-printable nor a CHARSET, the value is converted only when it is not
    // UTF-8 already, and its parameters stay.
    if (!quotedPrintable && charsets.empty()) {
        if (!isUtf8(property.value)) {
            property.value = encoding::cp1252ToUtf8(property.value);
        }
        return;
    }
    // Only the first CHARSET counts; quoted-printable without one is taken as UTF-8, which toUtf8
    // still reads as Windows-1252 when the bytes are not UTF-8.
    const std::string charset = charsets.empty() ? "UTF-8" : charsets.front();
    const auto text = toUtf8(quotedPrintable ? decodeQuotedPrintable(property.value) : property.value, charset);
    if (!text) {
        fail(line, "CHARSET " + charset + " of " + property.name + " is not supported");
    }
    // Once decoded the value is UTF-8, so CHARSET goes, and ENCODING too when it was
    // quoted-printable; other ENCODING values stay when only a charset was decoded.
    property.value = escapedLineBreaks(*text);
    property.setParameter("CHARSET", {});
    if (quotedPrintable) {
        property.setParameter("ENCODING", {});
    }
}

} // namespace

Card parseCard(std::string_view text) {
    const auto lines = logicalLines(text);
    if (lines.empty()) {
        fail(1, "no BEGIN:VCARD");
    }
    Card card;
    // Stack of open BEGIN names, upper-cased; its depth tells whether a line is inside the card.
    std::vector<std::string> open;
    for (const auto& line : lines) {
        // The stack is empty only on the first line or after the outermost END, so any later line
        // seen with it empty follows the card.
        if (open.empty() && &line != &lines.front()) {
            fail(line.number, "text after END:VCARD");
        }
        auto [property, error] = parseContentLine(line.text);
        if (!error.empty()) {
            // 2.1 lets base64 data run on in lines of their own, without indentation.
            if (line.text.find(':') == std::string::npos && !card.properties.empty() &&
                isBase64(card.properties.back())) {
                card.properties.back().value += trimmed(line.text);
                continue;
            }
            fail(line.number, error);
        }
        if (property.name == "BEGIN") {
            // BEGIN and END values are compared trimmed and upper-cased, so begin:vcard is closed
            // by END:VCARD.
            const auto what = upper(trimmed(property.value));
            if (open.empty() && what != "VCARD") {
                fail(line.number, "the card does not start with BEGIN:VCARD");
            }
            open.push_back(what);
            // The outermost BEGIN:VCARD is not stored; a nested BEGIN is kept as a property, so
            // BEGIN:VCARD, AGENT:, BEGIN:VCARD, FN:x, END:VCARD, END:VCARD yields AGENT, BEGIN,
            // FN, END.
            if (open.size() == 1) {
                continue;
            }
        } else if (open.empty()) {
            fail(line.number, "the card does not start with BEGIN:VCARD");
        } else if (property.name == "END") {
            const auto what = upper(trimmed(property.value));
            // END must close the innermost open BEGIN; the outermost END is dropped like its
            // BEGIN.
            if (what != open.back()) {
                fail(line.number, "END:" + what + " where END:" + open.back() + " belongs");
            }
            open.pop_back();
            if (open.empty()) {
                continue;
            }
        } else {
            // Only ordinary properties are decoded; BEGIN and END lines stay as read.
            decodeValue(property, line.number);
        }
        card.properties.push_back(std::move(property));
    }
    if (!open.empty()) {
        // An unclosed BEGIN is reported on the last logical line.
        fail(lines.back().number, "END:" + open.back() + " is missing");
    }
    return card;
}

} // namespace korvex::vcard
