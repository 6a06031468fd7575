// The SQLite layer's guarantees that its users build on: every failing call throws, and a transaction
// left without commit leaves the database as it was.
#include "sqlite/Transaction.h"
#include "sqlite/Connection.h"
#include "sqlite/Failure.h"
#include "sqlite/Statement.h"

#include "core/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

namespace korvex::sqlite {
namespace {

// Counts the rows of t with a single step of a one-column statement.
std::int64_t rows(Connection& db) {
    Statement count(db.handle(), "SELECT count(*) FROM t");
    count.step();
    return count.columnInt64(0);
}

class SqliteLayer : public ::testing::Test {
protected:
    korvex::testing::TempFolder m_folder;
    // Members are initialised in declaration order, so the folder exists before the database file
    // is opened inside it.
    Connection m_db{m_folder.path() / "t.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE};

    // UNIQUE makes a second insert of the same value fail, which the failure test relies on.
    void SetUp() override { m_db.exec("CREATE TABLE t (x INTEGER NOT NULL UNIQUE)"); }
};

TEST_F(SqliteLayer, ATransactionLeftWithoutCommitIsRolledBack) {
    // The Transaction is destroyed during unwinding without a commit. Afterwards no transaction is
    // open and the insert is gone.
    try {
        Transaction transaction(m_db);
        m_db.exec("INSERT INTO t VALUES (1)");
        throw std::runtime_error("the caller's failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(m_db.inTransaction());
    EXPECT_EQ(rows(m_db), 0);

    // A committed transaction keeps its row, which also shows the connection is still usable after
    // the rollback.
    Transaction transaction(m_db);
    m_db.exec("INSERT INTO t VALUES (1)");
    transaction.commit();
    EXPECT_EQ(rows(m_db), 1);
}

TEST_F(SqliteLayer, EveryFailingCallThrowsWithSqlitesCode) {
    EXPECT_THROW(Statement(m_db.handle(), "SELECT nothing FROM nowhere"), Failure);
    Statement insert(m_db.handle(), "INSERT INTO t VALUES (?)");
    // The statement has one parameter, so index 2 is out of range.
    EXPECT_THROW(insert.bind(2, std::int64_t{1}), Failure) << "a parameter the statement does not have";
    insert.bind(1, std::int64_t{7});
    insert.step();
    // After reset the same statement runs again with the value 7. This breaks UNIQUE and throws
    // with primary code SQLITE_CONSTRAINT.
    insert.reset();
    try {
        insert.step();
        FAIL() << "a duplicate was taken";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.primaryCode(), SQLITE_CONSTRAINT);
    }
}

} // namespace
} // namespace korvex::sqlite
