/*
 * Checks the text functions that build SQL from the statement box and a table name:
 * effectiveStatement, rerunStatement, tableReference and the append helpers for the pop-up
 * insertions. None of these tests opens a connection. Each table of cases pairs its inputs with
 * the exact text expected.
 */
#include "source/Statement.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

using namespace korvex::source;

TEST(Statement, EffectiveStatement) {
    // Double quotes as the quote string, with mixed-case names read as written.
    const IdentifierQuoting doubleQuotes{"\"", IdentifierCase::Mixed};
    struct Case {
        const char* box;
        const char* table;
        bool quoteTableName;
        const char* statement;
    };
    // An empty box selects everything from the table. quoteTableName forces quotes, and quote
    // characters inside a name are doubled. Names with blanks, or names that would read as SQL,
    // are quoted even without the flag. A non-empty box, even one of blanks only, is returned as
    // it stands and the table is ignored. An empty table name leaves "select * from ".
    const Case cases[] = {
        {"", "ORDERS", false, "select * from ORDERS"},
        {"", "ORDERS", true, "select * from \"ORDERS\""},
        {"", "Kunden \"neu\"", true, "select * from \"Kunden \"\"neu\"\"\""},
        {"", "Adressen Köln", false, "select * from \"Adressen Köln\""},
        {"", "x union select 'INJECTED' as n", false, "select * from \"x union select 'INJECTED' as n\""},
        {"   ", "ORDERS", true, "   "}, // blanks count as a statement
        {"select name from t where ort = 'Köln'", "ORDERS", true, "select name from t where ort = 'Köln'"},
        {"", "", false, "select * from "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effectiveStatement(c.box, c.table, c.quoteTableName, doubleQuotes), c.statement)
            << c.box << "|" << c.table;
    }
}

TEST(Statement, RerunStatementNeverQuotesForTheDatabaseKind) {
    const IdentifierQuoting doubleQuotes{"\"", IdentifierCase::Mixed};
    struct Case {
        const char* box;
        const char* table;
        const char* statement;
    };
    // rerunStatement has no flag for quoting: ORDERS stays plain, and only a name that needs
    // quotes gets them.
    const Case cases[] = {
        {"", "ORDERS", "select * from ORDERS"},
        {"", "Adressen Köln", "select * from \"Adressen Köln\""}, // quoted only because it must be
        {" ", "ORDERS", " "},
        {"select 1", "ORDERS", "select 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rerunStatement(c.box, c.table, doubleQuotes), c.statement) << c.box << "|" << c.table;
    }
    // The same input through effectiveStatement with its flag set quotes ORDERS, which marks the
    // difference from rerunStatement.
    EXPECT_EQ(effectiveStatement("", "ORDERS", true, doubleQuotes), "select * from \"ORDERS\"");
}

TEST(Statement, TableNamesStayPlainOnlyWhereTheSourceReadsThemSo) {
    struct Case {
        const char* name;
        IdentifierQuoting quoting;
        const char* reference;
    };
    // A name stays plain only when the source's case rule reads it unchanged. Under Lower, only
    // all-lowercase names stay plain; under Upper, only all-uppercase ones. A leading digit or a
    // non-ASCII letter always forces quotes. Quote strings inside a name are doubled, so a`b
    // becomes `a``b` and ]] becomes ]]]]. An empty quote string leaves a plain name plain.
    const Case cases[] = {
        {"Kunden_2024", {"\"", IdentifierCase::Mixed}, "Kunden_2024"},
        {"_intern", {"\"", IdentifierCase::Sensitive}, "_intern"},
        {"kunden", {"\"", IdentifierCase::Lower}, "kunden"},
        {"Kunden", {"\"", IdentifierCase::Lower}, "\"Kunden\""}, // PostgreSQL folds it to kunden
        {"KUNDEN", {"\"", IdentifierCase::Upper}, "KUNDEN"},
        {"Kunden", {"\"", IdentifierCase::Upper}, "\"Kunden\""},
        {"2024", {"\"", IdentifierCase::Mixed}, "\"2024\""},
        {"Straße", {"\"", IdentifierCase::Mixed}, "\"Straße\""},
        {"a`b", {"`", IdentifierCase::Mixed}, "`a``b`"},
        {"a]]b", {"]]", IdentifierCase::Mixed}, "]]a]]]]b]]"},
        {"plain", {"", IdentifierCase::Mixed}, "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tableReference(c.name, c.quoting), c.reference) << c.name;
    }
    // With no quote string, a name with a blank cannot be written at all, so UnknownTable is
    // thrown with the name in its detail.
    try {
        tableReference("Kunden alt", {"", IdentifierCase::Mixed});
        ADD_FAILURE() << "a name that needs quotes went out unquoted";
    } catch (const korvex::core::Error& error) {
        EXPECT_EQ(error.number(), korvex::core::errors::UnknownTable);
        EXPECT_NE(error.detail().find("Kunden alt"), std::string::npos) << error.detail();
    }
}

TEST(Statement, PopUpInsertionsAppendAtTheEnd) {
    // Each helper appends its word plus one trailing blank and nothing before it, so two empty
    // strings give a single blank.
    EXPECT_EQ(appendDatabaseName("", ""), " ");
    EXPECT_EQ(appendDatabaseName(appendSelectFrom(""), "Kunden"), "select * from Kunden ");
    EXPECT_EQ(appendWhere(appendDatabaseName(appendSelectFrom(""), "Kunden")), "select * from Kunden where ");
    // appendSelect adds no separator of its own, so the result joins directly onto "x".
    EXPECT_EQ(appendSelect("x"), "xselect ");
}
