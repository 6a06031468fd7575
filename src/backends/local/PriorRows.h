#pragma once

#include "sqlite/Statement.h"

#include <string>
#include <string_view>

struct sqlite3_value;

namespace korvex::localstore {

// Items as they were before a run changed them, packed one after the other into one byte string:
// the journal writes one such string per commit point instead of a row per change.
//
// `values` are the arguments of the statement that captured the row: the action (2 updated,
// 3 deleted), the item's id, its Revision, then its record columns in the order of
// recordColumnList().
void appendPriorRow(std::string& out, int count, sqlite3_value** values);

// Inserts every row of `data`, in order, through `insert`, whose parameters from 2 on take the id,
// the action, the revision the change gave the item (null for a deletion), the prior revision and
// the record columns; the caller binds parameter 1 beforehand. Throws sqlite::Failure when `data` is
// not what appendPriorRow wrote.
void insertPriorRows(std::string_view data, sqlite::Statement& insert);

} // namespace korvex::localstore
