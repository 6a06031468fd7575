/*
 * Copies a generated PostgreSQL table of 6,000 rows through TransferRun into the local archive of
 * an ArchiveFixture, and checks what arrives there. The fixture builds the table through the ODBC
 * sandbox, connects once in SetUp, and every test calls run() with one fixed definition that links
 * three columns. CountingObserver keeps the latest saved count and, at one chosen count, fires a
 * one-shot action from yield. The second test uses that action to end the run's own server session
 * from a second connection, then reconnects and runs again over the same archive.
 */
#include "PostgresSkip.h"
#include "TransferFixture.h"

#include "core/Error.h"
#include "core/ValueText.h"
#include "source/ErrorTable.h"
#include "source/RecordSet.h"
#include "transfer/TransferRun.h"

#include <gtest/gtest.h>

#include <set>

using namespace korvex;
using namespace korvex::transfer;
using korvex::transfer::testing::ArchiveFixture;

namespace {

// More than the run reads ahead of itself (psqlODBC's 1,000 rows a round trip and the reader's queue)
// past the 1,000th record, so a source lost there is noticed before the rows run out.
constexpr int kRecords = 6000;

class PostgresTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        KORVEX_REQUIRE_POSTGRES();
        // The table's text holds non-ASCII letters (ü, ß, Ł, ó, ź), which must arrive in the
        // archive unchanged.
        odbctest::useUtf8Locale();
        // For g = 1 this gives name "Müller 1" and ort "Łódź", which is what the first test reads
        // back from items[0].
        m_odbc.addPostgresSource(
            "PG Adressen",
            {"create table adr as select 'Müller ' || g as name, 'Straße ' || g as strasse, 'Łódź' as ort, g as nr "
             "from generate_series(1, " +
             std::to_string(kRecords) + ") g"});
        connect(m_connection);
    }

    // Takes the connection as a parameter so the kill action can open a second, separate session
    // with the same credentials.
    void connect(source::Connection& connection) {
        const auto& pg = m_odbc.postgres();
        connection.connect("PG Adressen", pg.user, pg.password);
    }

    TransferResult run(TransferObserver& observer) {
        TransferRequest request;
        // The ordering by nr makes the archive's item order follow nr, so items[0] comes from
        // record 1.
        request.definition.sql = "select * from adr order by nr";
        request.definition.links = {"(NAME)>(Display_Name)", "(STRASSE)>(Strasse)", "(ORT)>(Ort)"};
        request.definition.archive = ArchiveFixture::kArchive;
        request.language = "DEUTSCH";
        return TransferRun().run(m_connection, m_archive.api(), request, observer);
    }

    odbctest::OdbcSandbox m_odbc;
    source::Connection m_connection;
    ArchiveFixture m_archive;
};

class CountingObserver : public TransferObserver {
public:
    // Overwrites rather than adds, so saved always holds the run's latest running count.
    void transferred(std::int64_t count) override { saved = count; }
    bool yield() override {
        // Fires only at a yield where saved equals killAt exactly, and clears onKill so it runs
        // once; the observer never cancels, since it always returns true.
        if (saved == killAt && onKill) {
            onKill();
            onKill = nullptr;
        }
        return true;
    }

    std::int64_t saved = 0;
    std::int64_t killAt = -1;
    std::function<void()> onKill;
};

TEST_F(PostgresTransferTest, CopiesEveryRecordWithItsText) {
    CountingObserver observer;
    EXPECT_EQ(run(observer).transferred, kRecords);
    const auto items = m_archive.items();
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(items[0].subject, "Müller 1");
    EXPECT_EQ(items[0].city, core::Value("Łódź"));
}

TEST_F(PostgresTransferTest, LostSourceEndsTheRunAndARerunCompletesTheArchive) {
    // The server process id of m_connection's own session, so another session can end exactly this
    // one.
    source::RecordSet backend = m_connection.execute("select pg_backend_pid()");
    ASSERT_TRUE(backend.next());
    const std::string pid = core::toText(backend.value(0));

    CountingObserver observer;
    observer.killAt = 1000;
    // Runs inside the run's yield once 1,000 items are saved; pg_terminate_backend's second
    // argument waits up to 5,000 ms for the session to exit.
    observer.onKill = [&] {
        source::Connection other;
        connect(other);
        other.executeDirect("select pg_terminate_backend(" + pid + ", 5000)");
    };
    try {
        run(observer);
        FAIL() << "the run went on after its source was gone";
    } catch (const core::Error& error) {
        EXPECT_TRUE(source::isConnectionLost(error)) << error.number() << " " << error.detail();
    }
    // At least 1,000 because the kill fired at that count, and fewer than 6,000 because the run
    // could not read far enough ahead to finish without its source.
    EXPECT_GE(observer.saved, 1000);
    EXPECT_LT(observer.saved, kRecords);
    EXPECT_EQ(m_archive.items().size(), static_cast<std::size_t>(observer.saved))
        << "every item counted before the loss is committed";

    // m_connection's session was ended, so it must connect again before the rerun can read.
    connect(m_connection);
    CountingObserver again;
    EXPECT_EQ(run(again).transferred, kRecords);
    const auto items = m_archive.items();
    std::set<std::string> subjects;
    for (const auto& item : items) {
        subjects.insert(item.subject);
    }
    // 6,000 items with 6,000 distinct subjects means the rerun reused the items of the broken run
    // instead of adding second copies.
    EXPECT_EQ(items.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(subjects.size(), static_cast<std::size_t>(kRecords));
}

} // namespace
