/*
 * Maps an ItemRecord to one row of archive columns and back. bindRecord fills kRecordColumns
 * statement parameters from `first`, in the order recordColumnList names them. readRecord reads
 * the same columns from a result row. Dates, timestamps and decimals are stored as text, and the
 * 2-bit code of each property, packed into the `kinds` column, tells readRecord how to parse that
 * text back. Any value readRecord cannot place throws SqliteFailure with SQLITE_CORRUPT.
 */
#include "transfer/store/ItemRecord.h"

#include "transfer/store/SqliteFailure.h"
#include "transfer/store/SqliteStatement.h"

#include <sqlite3.h>

#include <cstdio>
#include <limits>

namespace korvex::transfer {

namespace {

// SQLite keeps text, integers, reals and blobs as they are; the other value types are stored as text
// and marked with a 2-bit code per property in the row's `kinds` column, so a date reads back as a date.
enum class StoredAs : std::uint64_t {
    // Four codes fit in two bits; readRecord masks with 3, so every 2-bit value maps to one of
    // these.
    Native = 0,
    Date = 1,
    Timestamp = 2,
    Decimal = 3,
};

// Offsets from `first`, in the same order as recordColumnList; the static_assert keeps their count
// equal to kRecordColumns.
constexpr int kKindColumn = 0;
constexpr int kKindsColumn = 1;
constexpr int kSubjectColumn = 2;
constexpr int kDisplayNameColumn = 3;
constexpr int kFirstPropertyColumn = 4;
constexpr int kPreferredTypeColumn = kFirstPropertyColumn + static_cast<int>(core::kAddressPropertyCount);
constexpr int kCategoryColumn = kPreferredTypeColumn + 1;
constexpr int kPlainTextColumn = kCategoryColumn + 1;
static_assert(kPlainTextColumn + 1 == kRecordColumns);

// Zero-padded so that parseDate reads it back, for example year 7 gives "0007"; the buffer holds
// any three int values.
std::string dateText(const core::Date& date) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

// Always nine fraction digits, so 500 nanoseconds give ".000000500" and parseTimestamp reads the
// whole fraction back.
std::string timestampText(const core::Timestamp& ts) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%sT%02d:%02d:%02d.%09u", dateText(ts.date).c_str(), ts.hour, ts.minute,
                  ts.second, static_cast<unsigned>(ts.nanosecond));
    return buffer;
}

// SQLITE_CORRUPT marks a row that does not match what bindRecord writes.
[[noreturn]] void damaged(const std::string& what) {
    throw SqliteFailure(SQLITE_CORRUPT, "an item holds " + what + " that this program never writes");
}

core::Date parseDate(std::string_view text) {
    // Copied so that sscanf gets a terminated string; a string_view need not be terminated.
    const std::string copy(text);
    core::Date date;
    int consumed = 0;
    // %n stores how many characters were consumed, so text with anything after the day is
    // rejected, as is text with fewer than three numbers.
    if (std::sscanf(copy.c_str(), "%d-%d-%d%n", &date.year, &date.month, &date.day, &consumed) != 3 ||
        static_cast<std::size_t>(consumed) != copy.size()) {
        damaged("the date \"" + copy + "\"");
    }
    return date;
}

core::Timestamp parseTimestamp(std::string_view text) {
    const std::string copy(text);
    core::Timestamp ts;
    unsigned nanosecond = 0;
    int consumed = 0;
    // All seven fields must match and the whole text must be consumed, as in parseDate.
    if (std::sscanf(copy.c_str(), "%d-%d-%dT%d:%d:%d.%u%n", &ts.date.year, &ts.date.month, &ts.date.day, &ts.hour,
                    &ts.minute, &ts.second, &nanosecond, &consumed) != 7 ||
        static_cast<std::size_t>(consumed) != copy.size()) {
        damaged("the timestamp \"" + copy + "\"");
    }
    ts.nanosecond = nanosecond;
    return ts;
}

// Binds one property value; returns how it was stored.
StoredAs bindValue(SqliteStatement& statement, int index, const core::Value& value) {
    // Each alternative binds its value and returns the code readValue needs to rebuild the type.
    struct Binder {
        SqliteStatement& statement;
        int index;
        StoredAs operator()(std::monostate) const {
            statement.bindNull(index);
            return StoredAs::Native;
        }
        StoredAs operator()(const std::string& text) const {
            statement.bind(index, std::string_view(text));
            return StoredAs::Native;
        }
        StoredAs operator()(std::int64_t number) const {
            statement.bind(index, number);
            return StoredAs::Native;
        }
        StoredAs operator()(double number) const {
            statement.bind(index, number);
            return StoredAs::Native;
        }
        StoredAs operator()(const core::Bytes& bytes) const {
            statement.bindBlob(index, bytes);
            return StoredAs::Native;
        }
        StoredAs operator()(const core::Date& date) const {
            // dateText returns a temporary, so the text is bound as a copy, unlike the record's
            // own strings above.
            statement.bindCopy(index, dateText(date));
            return StoredAs::Date;
        }
        StoredAs operator()(const core::Timestamp& ts) const {
            statement.bindCopy(index, timestampText(ts));
            return StoredAs::Timestamp;
        }
        StoredAs operator()(const core::Decimal& number) const {
            // A decimal is stored as its digits text; the Decimal code keeps it from reading back
            // as a plain string.
            statement.bind(index, std::string_view(number.digits));
            return StoredAs::Decimal;
        }
    };
    return std::visit(Binder{statement, index}, value.variant());
}

core::Value readValue(const SqliteStatement& statement, int column, StoredAs storedAs) {
    const int type = statement.columnType(column);
    // A typed code needs a TEXT column: a Date code over an INTEGER column, for example, is
    // damage. A Native code accepts any SQLite type.
    if (storedAs != StoredAs::Native && type != SQLITE_TEXT) {
        damaged("a typed value without its text");
    }
    switch (type) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return core::Value(statement.columnInt64(column));
    case SQLITE_FLOAT:
        return core::Value(statement.columnDouble(column));
    case SQLITE_BLOB: {
        const auto bytes = statement.columnBlob(column);
        return core::Value(core::Bytes(bytes.begin(), bytes.end()));
    }
    default:
        break;
    }
    // Only TEXT reaches here; the code picks the parser, and Native text stays a string.
    const std::string_view text = statement.columnText(column);
    switch (storedAs) {
    case StoredAs::Date:
        return core::Value(parseDate(text));
    case StoredAs::Timestamp:
        return core::Value(parseTimestamp(text));
    case StoredAs::Decimal:
        return core::Value(core::Decimal{std::string(text)});
    case StoredAs::Native:
        break;
    }
    return core::Value(std::string(text));
}

void bindOptionalText(SqliteStatement& statement, int index, const std::optional<std::string>& text) {
    if (text) {
        statement.bind(index, std::string_view(*text));
    } else {
        statement.bindNull(index);
    }
}

// NULL means not set and TEXT gives the string; any other type throws.
std::optional<std::string> readOptionalText(const SqliteStatement& statement, int column) {
    switch (statement.columnType(column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_TEXT:
        return std::string(statement.columnText(column));
    default:
        damaged("a non-text subject, name or body");
    }
}

template <typename Int>
std::optional<Int> readOptionalInt(const SqliteStatement& statement, int column, std::int64_t low, std::int64_t high) {
    switch (statement.columnType(column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER: {
        const std::int64_t value = statement.columnInt64(column);
        // The range is checked before the narrowing cast, so the cast cannot wrap. PreferredType
        // takes 0 to 5, and a category any int32.
        if (value < low || value > high) {
            damaged("the out-of-range number " + std::to_string(value));
        }
        return static_cast<Int>(value);
    }
    default:
        damaged("a non-integer preferred address or category");
    }
}

} // namespace

const std::string& recordColumnList() {
    // Built once on first use; the names must stay in the order of the column constants above.
    static const std::string list = [] {
        std::string text = "kind, kinds, Subject, DisplayName";
        for (const auto name : core::kAddressPropertyNames) {
            text += ", ";
            text += name;
        }
        text += ", PreferredType, Category, PlainText";
        return text;
    }();
    return list;
}

void bindRecord(SqliteStatement& statement, int first, const ItemRecord& record) {
    statement.bind(first + kKindColumn, static_cast<std::int64_t>(record.kind));
    std::uint64_t kinds = 0;
    // Property i's code goes to bits 2i and 2i+1. For example, property 0 as a Date and property 2
    // as a Timestamp give kinds = 1 | 2 << 4 = 33.
    for (std::size_t i = 0; i < core::kAddressPropertyCount; ++i) {
        const StoredAs storedAs =
            bindValue(statement, first + kFirstPropertyColumn + static_cast<int>(i), record.properties[i]);
        kinds |= static_cast<std::uint64_t>(storedAs) << (2 * i);
    }
    // Bound after the loop because its value is known only once every property is bound; explicit
    // indexes make the bind order free.
    statement.bind(first + kKindsColumn, static_cast<std::int64_t>(kinds));
    bindOptionalText(statement, first + kSubjectColumn, record.subject);
    bindOptionalText(statement, first + kDisplayNameColumn, record.displayName);
    if (record.preferredType) {
        statement.bind(first + kPreferredTypeColumn, static_cast<std::int64_t>(*record.preferredType));
    } else {
        statement.bindNull(first + kPreferredTypeColumn);
    }
    if (record.category) {
        statement.bind(first + kCategoryColumn, static_cast<std::int64_t>(*record.category));
    } else {
        statement.bindNull(first + kCategoryColumn);
    }
    bindOptionalText(statement, first + kPlainTextColumn, record.plainText);
}

ItemRecord readRecord(const SqliteStatement& statement, int first) {
    ItemRecord record;
    const std::int64_t kind = statement.columnInt64(first + kKindColumn);
    // Only the two known kinds are accepted before the cast to ItemKind.
    if (kind != static_cast<std::int64_t>(ItemKind::Address) && kind != static_cast<std::int64_t>(ItemKind::Log)) {
        damaged("the item kind " + std::to_string(kind));
    }
    record.kind = static_cast<ItemKind>(kind);
    const auto kinds = static_cast<std::uint64_t>(statement.columnInt64(first + kKindsColumn));
    for (std::size_t i = 0; i < core::kAddressPropertyCount; ++i) {
        // Reverses the packing in bindRecord: kinds 33 gives Date for property 0, Native for
        // property 1 and Timestamp for property 2.
        const auto storedAs = static_cast<StoredAs>((kinds >> (2 * i)) & 3u);
        record.properties[i] = readValue(statement, first + kFirstPropertyColumn + static_cast<int>(i), storedAs);
    }
    record.subject = readOptionalText(statement, first + kSubjectColumn);
    record.displayName = readOptionalText(statement, first + kDisplayNameColumn);
    record.preferredType = readOptionalInt<std::int16_t>(statement, first + kPreferredTypeColumn, 0, 5);
    record.category =
        readOptionalInt<std::int32_t>(statement, first + kCategoryColumn, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max());
    record.plainText = readOptionalText(statement, first + kPlainTextColumn);
    return record;
}

} // namespace korvex::transfer
