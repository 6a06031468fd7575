#pragma once

#include "archive/Item.h"
#include "core/AddressField.h"
#include "core/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex::sqlite {
class Statement;
} // namespace korvex::sqlite

namespace korvex::localstore {

// Everything an item holds, as one row of an archive. Unset members are "not set", which is distinct
// from empty text.
struct ItemRecord {
    archive::ItemKind kind = archive::ItemKind::Address;
    std::optional<std::string> subject;
    std::optional<std::string> displayName;
    // Always kAddressPropertyCount values, indexed by AddressProperty. Kept on the heap so that an item
    // stays small enough for the allocator's fast path, which is most of a new item's cost.
    std::vector<core::Value> properties = std::vector<core::Value>(core::kAddressPropertyCount);
    std::optional<std::int16_t> preferredType;
    std::optional<std::int32_t> category;
    std::optional<std::string> plainText;
    std::optional<std::string> recordKey;

    bool operator==(const ItemRecord&) const = default;
};

// Number of statement parameters bindRecord fills and of columns readRecord reads.
constexpr int kRecordColumns = 4 + static_cast<int>(core::kAddressPropertyCount) + 4;

// The members of a record an item can set, one bit each, so that a save writes only what changed.
using FieldMask = std::uint32_t;
constexpr int kSubjectField = 0;
constexpr int kDisplayNameField = 1;
constexpr int kFirstPropertyField = 2;
constexpr int kPreferredTypeField = kFirstPropertyField + static_cast<int>(core::kAddressPropertyCount);
constexpr int kCategoryField = kPreferredTypeField + 1;
constexpr int kPlainTextField = kCategoryField + 1;
constexpr int kRecordKeyField = kPlainTextField + 1;
constexpr int kFieldCount = kRecordKeyField + 1;
constexpr FieldMask kAllFields = (FieldMask{1} << kFieldCount) - 1;

constexpr FieldMask fieldBit(int field) {
    return FieldMask{1} << field;
}
constexpr FieldMask propertyBit(core::AddressProperty property) {
    return fieldBit(kFirstPropertyField + static_cast<int>(property));
}

// What an item is read with up front: enough to tell that it exists and to compare its Subject.
struct ItemHeading {
    archive::ItemKind kind = archive::ItemKind::Address;
    std::optional<std::string> subject;
};

// Room for the text of date and time values while a statement that binds them runs, so that they can
// be bound without SQLite copying them. One per statement in use.
struct BindScratch {
    std::array<std::array<char, 32>, core::kAddressPropertyCount> texts{};
};

// The record's columns in the order bindRecord and readRecord use, comma-separated.
const std::string& recordColumnList();
// The same for reading an archive of the first format, which has no RecordKey column: NULL stands in.
const std::string& recordColumnListWithoutKey();

// Binds the record to parameters first .. first + kRecordColumns - 1. Text is bound without a copy:
// the record and `scratch` must outlive the statement's step.
void bindRecord(sqlite::Statement& statement, int first, const ItemRecord& record, BindScratch& scratch);

// An UPDATE of the columns of `fields` (and of the type codes of the properties among them) of the
// item whose id is the last parameter, which writes only when one of them differs from what is
// stored; bindChanges fills the other parameters.
std::string updateSql(FieldMask fields);
// The same with `condition` last in its WHERE, evaluated only for an item it changes.
std::string updateSql(FieldMask fields, std::string_view condition);
// Binds the members of `fields` for a statement of updateSql(fields); returns the id's parameter index.
int bindChanges(sqlite::Statement& statement, FieldMask fields, const ItemRecord& record, BindScratch& scratch);

// The same for any set of fields, which the parameters tell: one statement where a caller saves more
// sets than it keeps statements for. Slower to run than updateSql's, much faster than preparing one.
std::string anyFieldsUpdateSql();
std::string anyFieldsUpdateSql(std::string_view condition);
int bindAnyChanges(sqlite::Statement& statement, FieldMask fields, const ItemRecord& record, BindScratch& scratch);

// Reads a record from columns first .. first + kRecordColumns - 1 of the current row. Throws
// core::Error when the row holds a value this store never writes (a damaged or foreign archive).
ItemRecord readRecord(const sqlite::Statement& statement, int first);

// The kind and Subject columns of a statement selecting "kind, Subject" from column `first`.
ItemHeading readHeading(const sqlite::Statement& statement, int first);

} // namespace korvex::localstore
