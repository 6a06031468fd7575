/*
 * Maps an ItemRecord to one row of the items table and back, and builds the UPDATE statements that
 * save some of its members. bindRecord and readRecord walk the columns in the order columnList
 * gives them, and pack a 2-bit storage code for each property into the kinds column. updateSql and
 * bindChanges work as a pair for one fixed FieldMask, and their parameter numbers must agree.
 * anyFieldsUpdateSql and bindAnyChanges serve any mask with one prepared statement. A value this
 * code never writes is reported through damaged, which treats the database as corrupt.
 */
#include "backends/local/ItemRecord.h"

#include "core/IsoDate.h"

#include "sqlite/Failure.h"
#include "sqlite/Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace korvex::localstore {

namespace {

// SQLite keeps text, integers, reals and blobs as they are; the other value types are stored as text
// and marked with a 2-bit code per property in the row's `kinds` column, so a date reads back as a date.
enum class StoredAs : std::uint64_t {
    // A kinds value of 0 reads back every property as Native.
    Native = 0,
    Date = 1,
    Timestamp = 2,
    Decimal = 3,
};

// These are offsets from `first`, in columnList order: kind, kinds, Subject, DisplayName, the
// properties, then PreferredType, Category, PlainText and the key.
constexpr int kKindColumn = 0;
constexpr int kKindsColumn = 1;
constexpr int kSubjectColumn = 2;
constexpr int kDisplayNameColumn = 3;
constexpr int kFirstPropertyColumn = 4;
constexpr int kPreferredTypeColumn = kFirstPropertyColumn + static_cast<int>(core::kAddressPropertyCount);
constexpr int kCategoryColumn = kPreferredTypeColumn + 1;
constexpr int kPlainTextColumn = kCategoryColumn + 1;
constexpr int kRecordKeyColumn = kPlainTextColumn + 1;
// Keeps these offsets in step with kRecordColumns in the header, which callers use to place
// parameters after the record.
static_assert(kRecordKeyColumn + 1 == kRecordColumns);

// The error carries SQLITE_CORRUPT, so a row with an unexpected type or range fails the read
// instead of yielding a wrong value.
[[noreturn]] void damaged(const std::string& what) {
    throw sqlite::Failure(SQLITE_CORRUPT, "an item holds " + what + " that this program never writes");
}

// Only a column marked Date in kinds reaches this, so text that does not parse was not written by
// bindRecord.
core::Date parseDate(std::string_view text) {
    if (const auto date = core::parseIsoDate(text)) {
        return *date;
    }
    damaged("the date \"" + std::string(text) + "\"");
}

core::Timestamp parseTimestamp(std::string_view text) {
    if (const auto ts = core::parseIsoTimestamp(text)) {
        return *ts;
    }
    damaged("the timestamp \"" + std::string(text) + "\"");
}

// Binds one property value; returns how it was stored. Date and time text is written into `buffer`.
StoredAs bindValue(sqlite::Statement& statement, int index, const core::Value& value, std::array<char, 32>& buffer) {
    // There is one overload per alternative of the value's variant. Each binds its value and
    // returns the code readValue needs to restore the type. Only dates, timestamps and decimals
    // get a code other than Native, because SQLite holds them as plain text.
    struct Binder {
        sqlite::Statement& statement;
        int index;
        std::array<char, 32>& buffer;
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
            bindIso(core::isoDate(date));
            return StoredAs::Date;
        }
        StoredAs operator()(const core::Timestamp& ts) const {
            bindIso(core::isoTimestamp(ts, core::SecondFraction::Nanoseconds));
            return StoredAs::Timestamp;
        }
        // Into `buffer` when it fits (every date of four-digit years), so that SQLite need not copy it.
        void bindIso(const core::IsoText& iso) const {
            const std::string_view text = iso.view();
            // Text longer than the 32-byte buffer is bound with a copy, so it needs no storage
            // that outlasts this call.
            if (text.size() > buffer.size()) {
                statement.bindCopy(index, text);
                return;
            }
            // Each property has its own buffer in BindScratch, so binding several dates in one
            // statement never overwrites text that is already bound.
            std::ranges::copy(text, buffer.begin());
            statement.bind(index, std::string_view(buffer.data(), text.size()));
        }
        StoredAs operator()(const core::Decimal& number) const {
            // The digits are bound as text and marked Decimal, so readValue returns a Decimal
            // rather than a plain string.
            statement.bind(index, std::string_view(number.digits));
            return StoredAs::Decimal;
        }
    };
    return std::visit(Binder{statement, index, buffer}, value.variant());
}

core::Value readValue(const sqlite::Statement& statement, int column, StoredAs storedAs) {
    const int type = statement.columnType(column);
    // bindValue writes a typed code only together with text. A typed code beside NULL, a number or
    // a blob therefore means the row is damaged.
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
    // Only SQLITE_TEXT remains here; it is read once and then typed by its code from kinds.
    default:
        break;
    }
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

void bindOptionalText(sqlite::Statement& statement, int index, const std::optional<std::string>& text) {
    if (text) {
        statement.bind(index, std::string_view(*text));
    } else {
        statement.bindNull(index);
    }
}

std::optional<std::string> readOptionalText(const sqlite::Statement& statement, int column) {
    // Subject, DisplayName, PlainText and RecordKey are only ever bound as text or NULL, so any
    // other storage type counts as damage.
    switch (statement.columnType(column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_TEXT:
        return std::string(statement.columnText(column));
    default:
        damaged("a non-text subject, name or body");
    }
}

void bindOptionalInt(sqlite::Statement& statement, int index, std::optional<std::int64_t> number) {
    if (number) {
        statement.bind(index, *number);
    } else {
        statement.bindNull(index);
    }
}

// Narrows to Int only after checking low..high, so the static_cast never truncates. For example, a
// PreferredType of 7 checked against 0..5 throws.
template <typename Int>
std::optional<Int> readOptionalInt(const sqlite::Statement& statement, int column, std::int64_t low,
                                   std::int64_t high) {
    switch (statement.columnType(column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER: {
        const std::int64_t value = statement.columnInt64(column);
        if (value < low || value > high) {
            damaged("the out-of-range number " + std::to_string(value));
        }
        return static_cast<Int>(value);
    }
    default:
        damaged("a non-integer preferred address or category");
    }
}

// Only Address and Log are accepted; a stored 9, for example, throws rather than becoming an
// enumerator value nothing handles.
archive::ItemKind readKind(const sqlite::Statement& statement, int column) {
    const std::int64_t kind = statement.columnInt64(column);
    if (kind != static_cast<std::int64_t>(archive::ItemKind::Address) &&
        kind != static_cast<std::int64_t>(archive::ItemKind::Log)) {
        damaged("the item kind " + std::to_string(kind));
    }
    return static_cast<archive::ItemKind>(kind);
}

// The column each field is kept in.
std::string_view fieldColumn(int field) {
    switch (field) {
    case kSubjectField:
        return "Subject";
    case kDisplayNameField:
        return "DisplayName";
    case kPreferredTypeField:
        return "PreferredType";
    case kCategoryField:
        return "Category";
    case kPlainTextField:
        return "PlainText";
    case kRecordKeyField:
        return "RecordKey";
    default:
        // Any other field is a property, named by kAddressPropertyNames at field -
        // kFirstPropertyField. For example, kFirstPropertyField + 1 gives the second name.
        return core::kAddressPropertyNames[static_cast<std::size_t>(field - kFirstPropertyField)];
    }
}

// These are the bits of every property field: kAddressPropertyCount ones shifted up past Subject
// and DisplayName. With 3 properties, 0b111 << 2 gives 0b11100.
constexpr FieldMask kPropertyFields = ((FieldMask{1} << core::kAddressPropertyCount) - 1) << kFirstPropertyField;

// The 2-bit type codes of the properties among `fields`, as a mask of the `kinds` column.
std::uint64_t kindsMask(FieldMask fields) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < core::kAddressPropertyCount; ++i) {
        if (fields & fieldBit(kFirstPropertyField + static_cast<int>(i))) {
            // Sets both bits of each chosen property's slot; properties 0 and 2, for example, give
            // 3 | 3 << 4 = 51. Its complement keeps the codes of the other properties during an
            // update.
            mask |= std::uint64_t{3} << (2 * i);
        }
    }
    return mask;
}

template <typename Int>
std::optional<std::int64_t> widened(std::optional<Int> number) {
    return number ? std::optional<std::int64_t>(*number) : std::nullopt;
}

// Binds one field other than a property.
void bindField(sqlite::Statement& statement, int index, int field, const ItemRecord& record) {
    switch (field) {
    case kSubjectField:
        bindOptionalText(statement, index, record.subject);
        break;
    case kDisplayNameField:
        bindOptionalText(statement, index, record.displayName);
        break;
    case kPreferredTypeField:
        bindOptionalInt(statement, index, widened(record.preferredType));
        break;
    case kCategoryField:
        bindOptionalInt(statement, index, widened(record.category));
        break;
    case kRecordKeyField:
        bindOptionalText(statement, index, record.recordKey);
        break;
    // PlainText is the fallthrough case, so only non-property fields may come here; bindMember
    // sends properties to bindValue instead.
    default:
        bindOptionalText(statement, index, record.plainText);
        break;
    }
}

} // namespace

namespace {

std::string columnList(std::string_view recordKey) {
    // Must list the columns in the order of the column offsets above, because binding and reading
    // go by position alone.
    std::string text = "kind, kinds, Subject, DisplayName";
    for (const auto name : core::kAddressPropertyNames) {
        text += ", ";
        text += name;
    }
    text += ", PreferredType, Category, PlainText, ";
    text += recordKey;
    return text;
}

} // namespace

const std::string& recordColumnList() {
    // Built once, on the first call; C++ initializes a function-local static once, even when
    // several threads call.
    static const std::string list = columnList("RecordKey");
    return list;
}

const std::string& recordColumnListWithoutKey() {
    // NULL takes the RecordKey position, so the column count stays kRecordColumns and readRecord
    // reads the key as unset.
    static const std::string list = columnList("NULL");
    return list;
}

void bindRecord(sqlite::Statement& statement, int first, const ItemRecord& record, BindScratch& scratch) {
    statement.bind(first + kKindColumn, static_cast<std::int64_t>(record.kind));
    // kinds is bound after the loop because it is assembled from the code each bindValue returns.
    std::uint64_t kinds = 0;
    for (std::size_t i = 0; i < core::kAddressPropertyCount; ++i) {
        const StoredAs storedAs = bindValue(statement, first + kFirstPropertyColumn + static_cast<int>(i),
                                            record.properties[i], scratch.texts[i]);
        // For example, property 3 stored as a Date sets 1 << 6 = 64.
        kinds |= static_cast<std::uint64_t>(storedAs) << (2 * i);
    }
    statement.bind(first + kKindsColumn, static_cast<std::int64_t>(kinds));
    bindField(statement, first + kSubjectColumn, kSubjectField, record);
    bindField(statement, first + kDisplayNameColumn, kDisplayNameField, record);
    bindField(statement, first + kPreferredTypeColumn, kPreferredTypeField, record);
    bindField(statement, first + kCategoryColumn, kCategoryField, record);
    bindField(statement, first + kPlainTextColumn, kPlainTextField, record);
    bindField(statement, first + kRecordKeyColumn, kRecordKeyField, record);
}

namespace {

// True when saving `fields` would change the item; the parameters are those of updateSql.
std::string changesSql(FieldMask fields) {
    // The parameter numbers follow updateSql exactly: ?1 and ?2 belong to kinds when the fields
    // include any property, then one number per set field in ascending order.
    std::string sql;
    int parameter = 1;
    if (fields & kPropertyFields) {
        // IS NOT treats NULL as a value, so NULL against NULL is no change, while NULL against
        // text is a change.
        sql = "kinds IS NOT ((kinds & ?1) | ?2)";
        parameter = 3;
    }
    for (int field = 0; field < kFieldCount; ++field) {
        if (fields & fieldBit(field)) {
            sql += sql.empty() ? "" : " OR ";
            sql += fieldColumn(field);
            sql += " IS NOT ?" + std::to_string(parameter++);
        }
    }
    // With no fields the condition is 0, so the UPDATE matches no row.
    return sql.empty() ? std::string("0") : sql;
}

} // namespace

// For Subject alone the result is "UPDATE items SET kind = kind, Subject = ?1, Revision = Revision
// + 1 WHERE id = ?2 AND (Subject IS NOT ?1)". Subject plus the first property uses ?1 and ?2 for
// kinds, ?3 and ?4 for the values, and ?5 for the id.
std::string updateSql(FieldMask fields) {
    std::string sql = "UPDATE items SET ";
    int parameter = 1;
    if (fields & kPropertyFields) {
        // The type codes of the properties left alone stay as they are.
        sql += "kinds = (kinds & ?1) | ?2";
        parameter = 3;
    } else {
        // A no-op assignment, so that each field below can start with a comma.
        sql += "kind = kind";
    }
    for (int field = 0; field < kFieldCount; ++field) {
        if (fields & fieldBit(field)) {
            sql += ", ";
            sql += fieldColumn(field);
            sql += " = ?" + std::to_string(parameter++);
        }
    }
    // An item that already holds every value is not written: a rerun that changes nothing costs no
    // write and leaves nothing to undo. Every write counts, so that undoing a run can tell an item
    // changed since from one it left.
    return sql + ", Revision = Revision + 1 WHERE id = ?" + std::to_string(parameter) + " AND (" + changesSql(fields) +
           ")";
}

std::string updateSql(FieldMask fields, std::string_view condition) {
    // The condition is appended after the parenthesised change test, so it joins the whole WHERE
    // with AND.
    return updateSql(fields) + " AND " + std::string(condition);
}

namespace {

// Binds one member of the record; the type code of a property goes into `kinds`.
void bindMember(sqlite::Statement& statement, int index, int field, const ItemRecord& record, BindScratch& scratch,
                std::uint64_t& kinds) {
    if (field >= kFirstPropertyField && field < kPreferredTypeField) {
        const auto i = static_cast<std::size_t>(field - kFirstPropertyField);
        const StoredAs storedAs = bindValue(statement, index, record.properties[i], scratch.texts[i]);
        kinds |= static_cast<std::uint64_t>(storedAs) << (2 * i);
    } else {
        bindField(statement, index, field, record);
    }
}

std::string parameter(int index) {
    std::string text = "?";
    text += std::to_string(index);
    return text;
}

} // namespace

std::string anyFieldsUpdateSql() {
    // Field f is set when ?(3 + 2f) is true, to ?(4 + 2f).
    std::string sql = "UPDATE items SET kinds = (kinds & ?1) | ?2";
    std::string changes = "kinds IS NOT ((kinds & ?1) | ?2)";
    for (int field = 0; field < kFieldCount; ++field) {
        const std::string column(fieldColumn(field));
        const std::string set = parameter(3 + 2 * field);
        const std::string value = parameter(4 + 2 * field);
        // A field that is not set assigns its column to itself. Subject (field 0), for example,
        // becomes "Subject = CASE WHEN ?3 THEN ?4 ELSE Subject END".
        sql += ", " + column + " = CASE WHEN " + set + " THEN " + value + " ELSE " + column + " END";
        // A field counts as changed only when its flag is set and its value differs, so fields
        // that are not set never force a write.
        changes += " OR (" + set + " AND " + column + " IS NOT " + value + ")";
    }
    // The id follows the last field's pair, at 3 + 2 * kFieldCount.
    return sql + ", Revision = Revision + 1 WHERE id = ?" + std::to_string(3 + 2 * kFieldCount) + " AND (" + changes +
           ")";
}

std::string anyFieldsUpdateSql(std::string_view condition) {
    return anyFieldsUpdateSql() + " AND " + std::string(condition);
}

// Fills a flag and a value for every field, because the statement names all of them. kinds is
// collected while the properties are bound and is bound last.
int bindAnyChanges(sqlite::Statement& statement, FieldMask fields, const ItemRecord& record, BindScratch& scratch) {
    std::uint64_t kinds = 0;
    for (int field = 0; field < kFieldCount; ++field) {
        const int set = 3 + 2 * field;
        const bool changed = (fields & fieldBit(field)) != 0;
        statement.bind(set, std::int64_t{changed ? 1 : 0});
        if (changed) {
            bindMember(statement, set + 1, field, record, scratch, kinds);
        } else {
            statement.bindNull(set + 1); // no text of an earlier record stays bound
        }
    }
    // Clears only the codes of the changed properties; ?2 then ORs in their new codes.
    statement.bind(1, static_cast<std::int64_t>(~kindsMask(fields)));
    statement.bind(2, static_cast<std::int64_t>(kinds));
    return 3 + 2 * kFieldCount;
}

// Must visit the fields in the same ascending order as updateSql, so each value lands on the
// parameter number the SQL gave its column.
int bindChanges(sqlite::Statement& statement, FieldMask fields, const ItemRecord& record, BindScratch& scratch) {
    int index = 1;
    const bool properties = (fields & kPropertyFields) != 0;
    if (properties) {
        // ?1 and ?2 are kept for the kinds mask and codes, as in updateSql.
        index = 3;
    }
    std::uint64_t kinds = 0;
    for (int field = 0; field < kFieldCount; ++field) {
        if (!(fields & fieldBit(field))) {
            continue;
        }
        bindMember(statement, index, field, record, scratch, kinds);
        ++index;
    }
    if (properties) {
        statement.bind(1, static_cast<std::int64_t>(~kindsMask(fields)));
        statement.bind(2, static_cast<std::int64_t>(kinds));
    }
    // After the loop the index is one past the last value, which is the id's parameter.
    return index;
}

ItemRecord readRecord(const sqlite::Statement& statement, int first) {
    ItemRecord record;
    record.kind = readKind(statement, first + kKindColumn);
    // Read as unsigned, so the shifts below see the same bits bindRecord packed.
    const auto kinds = static_cast<std::uint64_t>(statement.columnInt64(first + kKindsColumn));
    for (std::size_t i = 0; i < core::kAddressPropertyCount; ++i) {
        const auto storedAs = static_cast<StoredAs>((kinds >> (2 * i)) & 3u);
        record.properties[i] = readValue(statement, first + kFirstPropertyColumn + static_cast<int>(i), storedAs);
    }
    record.subject = readOptionalText(statement, first + kSubjectColumn);
    record.displayName = readOptionalText(statement, first + kDisplayNameColumn);
    // PreferredType accepts only 0 to 5. Category accepts any 32-bit value, so only a wider number
    // counts as damage.
    record.preferredType = readOptionalInt<std::int16_t>(statement, first + kPreferredTypeColumn, 0, 5);
    record.category =
        readOptionalInt<std::int32_t>(statement, first + kCategoryColumn, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max());
    record.plainText = readOptionalText(statement, first + kPlainTextColumn);
    record.recordKey = readOptionalText(statement, first + kRecordKeyColumn);
    return record;
}

ItemHeading readHeading(const sqlite::Statement& statement, int first) {
    // Expects Subject in the column right after kind.
    return ItemHeading{readKind(statement, first), readOptionalText(statement, first + 1)};
}

} // namespace korvex::localstore
