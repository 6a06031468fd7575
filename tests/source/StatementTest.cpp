#include "source/Statement.h"

#include <gtest/gtest.h>

using namespace korvex::source;

TEST(Statement, EffectiveStatement) {
    struct Case {
        const char* box;
        const char* table;
        const char* datenbank;
        const char* statement;
    };
    const Case cases[] = {
        {"", "ORDERS", "", "select * from ORDERS"},
        {"", "ORDERS", "KHK", "select * from \"ORDERS\""},
        {"", "Kunden \"neu\"", "KHK", "select * from \"Kunden \"\"neu\"\"\""},
        {"", "Adressen Köln", "", "select * from Adressen Köln"},
        {"   ", "ORDERS", "KHK", "   "}, // blanks count as a statement
        {"select name from t where ort = 'Köln'", "ORDERS", "KHK", "select name from t where ort = 'Köln'"},
        {"", "", "", "select * from "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effectiveStatement(c.box, c.table, c.datenbank), c.statement) << c.box << "|" << c.table;
    }
}

TEST(Statement, PopUpInsertionsAppendAtTheEnd) {
    EXPECT_EQ(appendDatabaseName("", ""), " ");
    EXPECT_EQ(appendDatabaseName(appendSelectFrom(""), "Kunden"), "select * from Kunden ");
    EXPECT_EQ(appendWhere(appendDatabaseName(appendSelectFrom(""), "Kunden")), "select * from Kunden where ");
    EXPECT_EQ(appendSelect("x"), "xselect ");
}
