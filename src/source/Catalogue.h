#pragma once

// The catalogue operations of a connected data source: its tables (with the DBMS rule row that decides
// which are listed) and the columns of one of them.
#include "source/ColumnCatalogue.h"
#include "source/DbmsRules.h"
#include "source/TableCatalogue.h"
