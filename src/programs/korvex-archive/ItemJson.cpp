#include "programs/korvex-archive/ItemJson.h"

#include "core/IsoDate.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string_view>

namespace korvex::localstore {

namespace {

using Json = nlohmann::ordered_json;

std::string hexText(const core::Bytes& bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += hex[byte >> 4];
        text += hex[byte & 0x0F];
    }
    return text;
}

// JSON has no NaN or infinity; they are written as the words JavaScript uses, as strings.
Json doubleJson(double number) {
    if (std::isnan(number)) {
        return "NaN";
    }
    if (std::isinf(number)) {
        return number > 0 ? "Infinity" : "-Infinity";
    }
    return number;
}

// The digits of an exact decimal as a JSON number, as they are ("-1234.50"), when they are one; a
// minus or a digit first and a digit last leave nlohmann's parser nothing else to accept.
bool isJsonNumber(std::string_view digits) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return !digits.empty() && (digits.front() == '-' || digit(digits.front())) && digit(digits.back()) &&
           Json::accept(digits);
}

Json valueJson(const core::Value& value) {
    struct Visitor {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(const std::string& text) const { return text; }
        Json operator()(std::int64_t number) const { return number; }
        Json operator()(double number) const { return doubleJson(number); }
        Json operator()(const core::Decimal& number) const { return number.digits; }
        Json operator()(const core::Date& date) const { return core::isoDate(date).str(); }
        Json operator()(const core::Timestamp& ts) const {
            return core::isoTimestamp(ts, core::SecondFraction::Shortest).str();
        }
        Json operator()(const core::Bytes& bytes) const { return hexText(bytes); }
    };
    return std::visit(Visitor{}, value.variant());
}

template <typename T>
Json optionalJson(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

void appendJson(std::string& out, const Json& value) {
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendKey(std::string& out, std::string_view key) {
    out += ',';
    appendJson(out, key);
    out += ':';
}

} // namespace

// nlohmann writes every value; the line is joined here only because no JSON value of nlohmann keeps
// a decimal's digits as they are.
std::string itemJson(std::int64_t index, const ItemRecord& record) {
    std::string out = "{\"index\":" + std::to_string(index);
    appendKey(out, "Subject");
    appendJson(out, optionalJson(record.subject));
    appendKey(out, "DisplayName");
    appendJson(out, optionalJson(record.displayName));
    for (std::size_t i = 0; i < core::kAddressPropertyCount; ++i) {
        appendKey(out, core::kAddressPropertyNames[i]);
        const core::Value& value = record.properties[i];
        const auto* decimal = value.get<core::Decimal>();
        if (decimal != nullptr && isJsonNumber(decimal->digits)) {
            out += decimal->digits;
        } else {
            appendJson(out, valueJson(value));
        }
    }
    appendKey(out, "PreferredType");
    appendJson(out, optionalJson(record.preferredType));
    appendKey(out, "Category");
    appendJson(out, optionalJson(record.category));
    appendKey(out, "PlainText");
    appendJson(out, optionalJson(record.plainText));
    // Only where a keyed transfer set it, so that other items are dumped as they always were.
    if (record.recordKey) {
        appendKey(out, "RecordKey");
        appendJson(out, optionalJson(record.recordKey));
    }
    out += '}';
    return out;
}

} // namespace korvex::localstore
