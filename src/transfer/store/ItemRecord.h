#pragma once

#include "core/AddressField.h"
#include "core/Value.h"
#include "transfer/DavidServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex::transfer {

class SqliteStatement;

// Everything an item holds, as one row of an archive. Unset members are "not set", which is distinct
// from empty text.
struct ItemRecord {
    ItemKind kind = ItemKind::Address;
    std::optional<std::string> subject;
    std::optional<std::string> displayName;
    // Always kAddressPropertyCount values, indexed by AddressProperty. Kept on the heap so that an item
    // stays small enough for the allocator's fast path, which is most of a new item's cost.
    std::vector<core::Value> properties = std::vector<core::Value>(core::kAddressPropertyCount);
    std::optional<std::int16_t> preferredType;
    std::optional<std::int32_t> category;
    std::optional<std::string> plainText;

    bool operator==(const ItemRecord&) const = default;
};

// Number of statement parameters bindRecord fills and of columns readRecord reads.
constexpr int kRecordColumns = 4 + static_cast<int>(core::kAddressPropertyCount) + 3;

// The record's columns in the order bindRecord and readRecord use, comma-separated.
const std::string& recordColumnList();

// Binds the record to parameters first .. first + kRecordColumns - 1. Text is bound without a copy:
// the record must outlive the statement's step.
void bindRecord(SqliteStatement& statement, int first, const ItemRecord& record);

// Reads a record from columns first .. first + kRecordColumns - 1 of the current row. Throws
// core::Error when the row holds a value this store never writes (a damaged or foreign archive).
ItemRecord readRecord(const SqliteStatement& statement, int first);

} // namespace korvex::transfer
