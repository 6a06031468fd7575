#pragma once

#include "sqlite/Connection.h"

namespace korvex::sqlite {

// A transaction from construction to commit(); one left without commit() is rolled back, so a throw
// between the two leaves the database as it was.
class Transaction {
public:
    // `begin` is the statement that opens it: "BEGIN IMMEDIATE" takes the write lock at once, so a
    // writer waits here (busy timeout) instead of failing at its first write.
    explicit Transaction(Connection& connection, const char* begin = "BEGIN IMMEDIATE");
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // Throws Failure when the commit fails; the transaction is rolled back then.
    void commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

} // namespace korvex::sqlite
