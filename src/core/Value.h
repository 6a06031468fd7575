#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace korvex::core {

struct Date {
    int year = 1;
    int month = 1;
    int day = 1;
    auto operator<=>(const Date&) const = default;
};

struct Timestamp {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
    auto operator<=>(const Timestamp&) const = default;
};

// An exact decimal number as plain text ("-1234.50"): no binary rounding on its way through.
struct Decimal {
    std::string digits;
    auto operator<=>(const Decimal&) const = default;
};

using Bytes = std::vector<std::uint8_t>;

// A typed value as a data source delivers it and an address item keeps it. The empty state is Null
// (for an item property: never set), which is distinct from empty text.
class Value {
public:
    using Variant = std::variant<std::monostate, std::string, std::int64_t, Decimal, double, Date, Timestamp, Bytes>;

    Value() = default;
    Value(std::string text) : m_value(std::move(text)) {}
    Value(const char* text) : m_value(std::string(text)) {}
    Value(std::int64_t number) : m_value(number) {}
    Value(int number) : m_value(static_cast<std::int64_t>(number)) {}
    Value(Decimal number) : m_value(std::move(number)) {}
    Value(double number) : m_value(number) {}
    Value(Date date) : m_value(date) {}
    Value(Timestamp timestamp) : m_value(timestamp) {}
    Value(Bytes bytes) : m_value(std::move(bytes)) {}

    bool isNull() const noexcept { return std::holds_alternative<std::monostate>(m_value); }
    // Null, empty text or empty bytes (an empty BLOB): the "no value" of linking and categories.
    bool isNullOrEmpty() const noexcept {
        if (const auto* text = std::get_if<std::string>(&m_value)) {
            return text->empty();
        }
        if (const auto* bytes = std::get_if<Bytes>(&m_value)) {
            return bytes->empty();
        }
        return isNull();
    }

    template <typename T>
    const T* get() const noexcept {
        return std::get_if<T>(&m_value);
    }
    // For readers that refill a value in place and keep the text's buffer from row to row.
    template <typename T>
    T* get() noexcept {
        return std::get_if<T>(&m_value);
    }
    const Variant& variant() const noexcept { return m_value; }

    bool operator==(const Value&) const = default;

private:
    Variant m_value;
};

} // namespace korvex::core
