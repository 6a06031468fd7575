// The transfer against its floor and its peer. Main case: 100,000 records x 24 columns into an archive
// of 50,000 items whose Subjects match every second record, TransferMode 2, all 24 fields linked, from
// SQLite-ODBC (StepAPI=1) and PostgreSQL (psqlODBC, UseDeclareFetch=1); once more keeping no journal, and
// once with the display name as key column into the same archive as the keyed definition wrote it. The floor is a bare
// loop over the raw ODBC API with bound column arrays into an SQLite file, once in turn and once with fetching and
// inserting overlapped on two threads; the peer is bench/transfer/peer_copy.py (pyodbc and sqlite3), what a user would
// write instead. Korvex's reading alone says which half bounds the run. Then the transfer at 10,000, 100,000 and
// 1,000,000 records (KORVEX_BENCH_SKIP_MILLION=1 leaves the last out; KORVEX_BENCH_ONLY=main, sqlite, postgres or
// scaling runs that part alone). Every measured run is a process of its own, started afresh (its peak resident size is
// its own), and every transfer starts from a copy of the same archive. Prints; asserts nothing.
#include "BenchAddresses.h"
#include "ChildCommands.h"
#include "ChildProcess.h"
#include "OdbcFixture.h"
#include "ThrowawayCluster.h"
#include "common/Workspace.h"

#include "backends/local/ArchiveFile.h"
#include "backends/local/DavidRoot.h"
#include "backends/local/LocalServer.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace korvex;
using namespace korvex::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kMainRecords = 100000;
constexpr int kRepeats = 5; // the main case
constexpr double kKeyedTarget = 1.10;
constexpr int kSmallRepeats = 3; // scaling sizes below the main case's
constexpr double kFloorTarget = 0.9;
constexpr double kOverlappedFloorTarget = 1.15;
constexpr double kPeerTarget = 2.5;
constexpr double kLinearTarget = 0.10; // spread of the time per record over the scaling sizes
constexpr int kFixedCostRecords = 1;

std::vector<int> scalingSizes() {
    const char* skip = std::getenv("KORVEX_BENCH_SKIP_MILLION");
    if (skip != nullptr && std::string(skip) == "1") {
        return {10000, 100000};
    }
    return {10000, 100000, 1000000};
}

std::string tableFor(int records) {
    return "adr_" + std::to_string(records);
}

std::string grouped(long long number) {
    const std::string digits = std::to_string(number);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

struct Source {
    std::string label;
    std::string kind; // "sqlite" or "postgres", as the child commands take it
    std::string dsn;
};

// A David root whose bench archive exists and is empty.
fs::path makeRoot(const fs::path& path) {
    const fs::path root = localstore::createDavidRoot(path);
    fs::create_directories(root / kBenchArchive);
    localstore::createArchiveFile(root / kBenchArchive / localstore::kArchiveFileName);
    return root;
}

std::int64_t countItems(const fs::path& root) {
    localstore::StoreOptions options;
    options.root = root;
    localstore::LocalServer api(options);
    auto session = api.open(archive::Access::Write);
    const std::int64_t count = session->openArchive(kBenchArchive)->allItems()->count();
    session->close();
    return count;
}

std::int64_t printedCount(const ChildCost& cost) {
    return std::stoll(cost.output);
}

class TransferBench {
public:
    TransferBench(fs::path self, fs::path workspace) : m_self(std::move(self)), m_workspace(std::move(workspace)) {
        const char* python = std::getenv("KORVEX_BENCH_PYTHON");
        // Debian's interpreter, the one python3-pyodbc installs into, whatever python3 is first on PATH.
        m_python = python ? python : "/usr/bin/python3";
        m_peerScript = fs::path(KORVEX_SOURCE_DIR) / "bench" / "transfer" / "peer_copy.py";
    }

    // The archives every transfer starts from a copy of: an empty one, and that of the main case with
    // 50,000 items matching the even records.
    void prepareArchives(const Source& source) {
        m_halfRoot = makeRoot(m_workspace / "half");
        m_emptyRoot = makeRoot(m_workspace / "empty");
        m_keyedRoot = makeRoot(m_workspace / "keyed");
        runChild({m_self, "--prefill", source.kind, source.dsn, m_keyedRoot, tableFor(kMainRecords), "keyed"});
        const ChildCost cost =
            runChild({m_self, "--prefill", source.kind, source.dsn, m_halfRoot, tableFor(kMainRecords)});
        std::printf("archive prepared: %s items matching every second record (%.1f s)\n",
                    grouped(printedCount(cost)).c_str(), cost.wallSeconds);
    }

    void mainCase(const Source& source);
    void scaling(const Source& source);

private:
    ChildCost transfer(const Source& source, const fs::path& preparedRoot, int records, int mode,
                       bool checkArchive = false, const std::string& variant = {});
    ChildCost floor(const Source& source, int records, const char* command = "--floor");
    ChildCost readAlone(const Source& source, int records);
    std::optional<ChildCost> peer(const Source& source, int records);

    fs::path m_self;
    fs::path m_workspace;
    std::string m_python;
    fs::path m_peerScript;
    fs::path m_halfRoot;
    fs::path m_emptyRoot;
    fs::path m_keyedRoot; // the main case's archive, its items written by the keyed definition
    bool m_peerFailed = false;
    std::string m_archiveCheck;
};

ChildCost TransferBench::transfer(const Source& source, const fs::path& preparedRoot, int records, int mode,
                                  bool checkArchive, const std::string& variant) {
    const fs::path root = m_workspace / "run";
    fs::remove_all(root);
    fs::copy(preparedRoot, root, fs::copy_options::recursive);
    std::vector<std::string> command = {m_self, "--transfer",      source.kind,         source.dsn,
                                        root,   tableFor(records), std::to_string(mode)};
    if (!variant.empty()) {
        command.push_back(variant);
    }
    const ChildCost cost = runChild(command);
    if (printedCount(cost) != records) {
        throw std::runtime_error("the transfer copied " + cost.output + " records, not " + std::to_string(records));
    }
    if (checkArchive) {
        m_archiveCheck = "archive of " + grouped(countItems(preparedRoot)) + " items before the transfer, " +
                         grouped(countItems(root)) + " after";
    }
    fs::remove_all(root);
    return cost;
}

ChildCost TransferBench::floor(const Source& source, int records, const char* command) {
    const fs::path file = m_workspace / "floor.db";
    const auto clean = [&file] {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(file.string() + suffix);
        }
    };
    clean();
    const ChildCost cost = runChild({m_self, command, source.kind, source.dsn, file, tableFor(records)});
    clean();
    if (printedCount(cost) != records) {
        throw std::runtime_error("the floor copied " + cost.output + " rows, not " + std::to_string(records));
    }
    return cost;
}

ChildCost TransferBench::readAlone(const Source& source, int records) {
    const ChildCost cost = runChild({m_self, "--read", source.kind, source.dsn, tableFor(records)});
    if (printedCount(cost) != records) {
        throw std::runtime_error("the reading delivered " + cost.output + " records, not " + std::to_string(records));
    }
    return cost;
}

std::optional<ChildCost> TransferBench::peer(const Source& source, int records) {
    if (m_peerFailed) {
        return std::nullopt;
    }
    const fs::path file = m_workspace / "peer.db";
    const auto clean = [&file] {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(file.string() + suffix);
        }
    };
    clean();
    try {
        const ChildCost cost = runChild({m_python, m_peerScript, connectionString(source.kind, source.dsn),
                                         "select * from " + tableFor(records), file});
        clean();
        if (printedCount(cost) != records) {
            throw std::runtime_error("the peer copied " + cost.output + " rows");
        }
        return cost;
    } catch (const std::exception& error) {
        std::printf("  peer left out: %s (set KORVEX_BENCH_PYTHON to a python3 with pyodbc)\n", error.what());
        m_peerFailed = true;
        return std::nullopt;
    }
}

void keepFaster(std::optional<ChildCost>& best, const std::optional<ChildCost>& cost) {
    if (cost && (!best || cost->wallSeconds < best->wallSeconds)) {
        best = cost;
    }
}

void printRow(const Source& source, const char* program, const ChildCost& cost, int records) {
    std::printf("%-11s %-36s %7.3f %7.3f %11s %9.1f\n", source.label.c_str(), program, cost.wallSeconds,
                cost.cpuSeconds, grouped(static_cast<long long>(records / cost.wallSeconds)).c_str(),
                mib(cost.peakKiB));
}

void TransferBench::mainCase(const Source& source) {
    std::optional<ChildCost> floorBest;
    std::optional<ChildCost> overlappedBest;
    std::optional<ChildCost> oursBest;
    std::optional<ChildCost> emptyBest;
    std::optional<ChildCost> keyedBest;
    std::optional<ChildCost> plainBest;
    std::optional<ChildCost> readBest;
    std::optional<ChildCost> peerBest;
    // Taking turns, so that load from elsewhere on the machine hits all alike.
    for (int i = 0; i < kRepeats; ++i) {
        keepFaster(floorBest, floor(source, kMainRecords));
        keepFaster(overlappedBest, floor(source, kMainRecords, "--floor-overlapped"));
        keepFaster(oursBest, transfer(source, m_halfRoot, kMainRecords, 2, i == 0));
        keepFaster(emptyBest, transfer(source, m_emptyRoot, kMainRecords, 2));
        keepFaster(keyedBest, transfer(source, m_keyedRoot, kMainRecords, 2, false, "keyed"));
        keepFaster(plainBest, transfer(source, m_halfRoot, kMainRecords, 2, false, "nojournal"));
        keepFaster(readBest, readAlone(source, kMainRecords));
        keepFaster(peerBest, peer(source, kMainRecords));
    }
    printRow(source, "floor: bare ODBC arrays + sqlite3", *floorBest, kMainRecords);
    printRow(source, "  the same, halves on two threads", *overlappedBest, kMainRecords);
    printRow(source, "Korvex transfer, TransferMode 2", *oursBest, kMainRecords);
    printRow(source, "  the same into an empty archive", *emptyBest, kMainRecords);
    printRow(source, "  the same keeping no journal", *plainBest, kMainRecords);
    printRow(source, "  the same with a key column", *keyedBest, kMainRecords);
    printRow(source, "  its source half alone (reading)", *readBest, kMainRecords);
    if (peerBest) {
        printRow(source, "peer: Python, pyodbc + sqlite3", *peerBest, kMainRecords);
    }
    const double ours = oursBest->wallSeconds;
    const auto verdict = [](bool met) { return met ? "met" : "missed"; };
    const double toFloor = ours / floorBest->wallSeconds;
    std::printf("%-11s Korvex/floor %.2fx (target <= %.2fx, %s; cpu %.2fx; into an empty archive %.2fx)\n",
                source.label.c_str(), toFloor, kFloorTarget, verdict(toFloor <= kFloorTarget),
                oursBest->cpuSeconds / floorBest->cpuSeconds, emptyBest->wallSeconds / floorBest->wallSeconds);
    // Both the key column and the journal against neither.
    const double keyedCost = keyedBest->wallSeconds / plainBest->wallSeconds;
    std::printf("%-11s key column and journal/neither %.2fx (target <= %.2fx, %s; journal alone %.2fx; peak %.1f "
                "vs %.1f MiB)\n",
                "", keyedCost, kKeyedTarget, verdict(keyedCost <= kKeyedTarget), ours / plainBest->wallSeconds,
                mib(keyedBest->peakKiB), mib(plainBest->peakKiB));
    const double toOverlapped = ours / overlappedBest->wallSeconds;
    std::printf("%-11s Korvex/two-thread floor %.2fx (target <= %.2fx, %s); two-thread floor/floor %.2fx\n", "",
                toOverlapped, kOverlappedFloorTarget, verdict(toOverlapped <= kOverlappedFloorTarget),
                overlappedBest->wallSeconds / floorBest->wallSeconds);
    if (peerBest) {
        const double toPeer = peerBest->wallSeconds / ours;
        std::printf("%-11s peer/Korvex %.2fx (target >= %.2fx, %s); peer/floor %.2fx\n", "", toPeer, kPeerTarget,
                    verdict(toPeer >= kPeerTarget), peerBest->wallSeconds / floorBest->wallSeconds);
    }
    // Overlapped, the run takes as long as its slower half: about its reading alone when the source is
    // the slower one, clearly longer when the store is.
    const double readShare = readBest->wallSeconds / ours;
    std::printf("%-11s reading alone takes %.0f %% of the run: the %s half bounds it\n", "", readShare * 100,
                readShare < 0.85 ? "store (composing and saving)" : "source (fetching and converting)");
    std::printf("%-11s %s\n", "", m_archiveCheck.c_str());
}

// One program's figures at each size, and how its peak grows per added record.
class ScalingColumn {
public:
    explicit ScalingColumn(double fixedSeconds) : m_fixedSeconds(fixedSeconds) {}

    // Microseconds per record, the fixed cost of a run taken off.
    double perRecord(const ChildCost& cost, int records) const {
        return std::max(cost.wallSeconds - m_fixedSeconds, 0.0) * 1e6 / records;
    }

    std::string cells(const ChildCost& cost, int records) {
        char growth[32] = "-";
        if (m_previous) {
            std::snprintf(growth, sizeof growth, "%.1f",
                          static_cast<double>(cost.peakKiB - m_previous->peakKiB) * 1024.0 /
                              static_cast<double>(records - m_previousRecords));
        }
        m_previous = cost;
        m_previousRecords = records;
        char text[96];
        std::snprintf(text, sizeof text, "%7.3f %6.2f %7.1f %6s", cost.wallSeconds, perRecord(cost, records),
                      mib(cost.peakKiB), growth);
        return text;
    }

private:
    double m_fixedSeconds;
    std::optional<ChildCost> m_previous;
    int m_previousRecords = 0;
};

void TransferBench::scaling(const Source& source) {
    // What a run costs whatever its size (starting, connecting, opening the archive, ending), so that
    // the time per record below is that of the records alone.
    std::optional<ChildCost> fixed;
    for (int i = 0; i < kSmallRepeats; ++i) {
        keepFaster(fixed, transfer(source, m_emptyRoot, kFixedCostRecords, 2));
    }
    std::printf("a run of %d record: %.3f s (its fixed cost, taken off the time per record below)\n", kFixedCostRecords,
                fixed->wallSeconds);
    std::printf("%10s | %-29s | %-29s | %-29s\n", "", "TransferMode 2", "TransferMode 1", "floor");
    std::printf("%10s | %7s %6s %7s %6s | %7s %6s %7s %6s | %7s %6s %7s %6s\n", "records", "wall s", "us/rec",
                "peakMiB", "B/rec", "wall s", "us/rec", "peakMiB", "B/rec", "wall s", "us/rec", "peakMiB", "B/rec");
    ScalingColumn mode2(fixed->wallSeconds);
    ScalingColumn mode1(fixed->wallSeconds);
    ScalingColumn bare(0);
    std::vector<double> perRecord;
    std::vector<std::pair<int, double>> sizes; // records, wall seconds
    for (const int records : scalingSizes()) {
        // One run says little on a shared machine, whatever the size.
        const int runs = kSmallRepeats;
        std::optional<ChildCost> keep;
        std::optional<ChildCost> empty;
        std::optional<ChildCost> floorCost;
        for (int i = 0; i < runs; ++i) {
            keepFaster(floorCost, floor(source, records));
            keepFaster(keep, transfer(source, m_emptyRoot, records, 2));
            keepFaster(empty, transfer(source, m_emptyRoot, records, 1));
        }
        const std::string a = mode2.cells(*keep, records);
        const std::string b = mode1.cells(*empty, records);
        const std::string c = bare.cells(*floorCost, records);
        std::printf("%10s | %s | %s | %s\n", grouped(records).c_str(), a.c_str(), b.c_str(), c.c_str());
        perRecord.push_back(mode2.perRecord(*keep, records));
        sizes.push_back({records, keep->wallSeconds});
    }
    const auto [low, high] = std::minmax_element(perRecord.begin(), perRecord.end());
    std::printf("TransferMode 2 time per record from %s to %s records: %.2f to %.2f us, spread %.0f %%\n",
                grouped(scalingSizes().front()).c_str(), grouped(scalingSizes().back()).c_str(), *low, *high,
                (*high - *low) / *low * 100);
    // A run of one record leaves out fixed costs that every longer run pays once (the last copy of the
    // archive's log and its sync, caches filling): the time that each added record adds says whether
    // a run is linear, whatever those are.
    std::vector<double> added;
    std::string steps;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        added.push_back((sizes[i].second - sizes[i - 1].second) * 1e6 / (sizes[i].first - sizes[i - 1].first));
        char step[96];
        std::snprintf(step, sizeof step, "%s%s to %s: %.2f us", i > 1 ? ", " : "", grouped(sizes[i - 1].first).c_str(),
                      grouped(sizes[i].first).c_str(), added.back());
        steps += step;
    }
    if (added.size() < 2) {
        std::printf("TransferMode 2 time per added record: %s (one step: no spread)\n", steps.c_str());
        return;
    }
    const auto [fewest, most] = std::minmax_element(added.begin(), added.end());
    const double spread = (*most - *fewest) / *fewest;
    std::printf("TransferMode 2 time per added record: %s; spread %.0f %% (target <= %.0f %%, %s)\n", steps.c_str(),
                spread * 100, kLinearTarget * 100, spread <= kLinearTarget ? "met" : "missed");
}

std::vector<std::string> sqliteStatements() {
    std::vector<std::string> statements = wordTables();
    const auto single = addressTable(Dialect::Sqlite, tableFor(kFixedCostRecords), kFixedCostRecords);
    statements.insert(statements.end(), single.begin(), single.end());
    for (const int records : scalingSizes()) {
        const auto table = addressTable(Dialect::Sqlite, tableFor(records), records);
        statements.insert(statements.end(), table.begin(), table.end());
    }
    return statements;
}

std::vector<std::string> postgresStatements() {
    std::vector<std::string> statements = wordTables();
    const auto table = addressTable(Dialect::Postgres, tableFor(kMainRecords), kMainRecords);
    statements.insert(statements.end(), table.begin(), table.end());
    statements.push_back("analyze");
    return statements;
}

int runBench() {
    const ThrowawayCluster cluster(KORVEX_SOURCE_DIR);
    odbctest::OdbcSandbox sandbox;
    const Workspace workspace("transfer");
    TransferBench bench(fs::read_symlink("/proc/self/exe"), workspace.path());

    const Source sqlite{"SQLite", "sqlite", "BenchSqlite"};
    sandbox.addSqliteSource(sqlite.dsn, sqliteStatements());
    std::vector<Source> sources = {sqlite};
    if (odbctest::PostgresServer::fromEnvironment()) {
        const Source postgres{"PostgreSQL", "postgres", "BenchPostgres"};
        sandbox.addPostgresSource(postgres.dsn, postgresStatements());
        sources.push_back(postgres);
    } else {
        std::printf("no PostgreSQL cluster: PostgreSQL is left out\n");
    }
    bench.prepareArchives(sqlite);

    std::printf("\n%s records x 24 columns (display name + 23 properties linked, one date column), TransferMode 2,\n"
                "into an archive of 50,000 items whose Subjects match every second record. Best of %d, taking turns;\n"
                "each run is a process of its own, timed from start to exit; peak = its maximum resident size.\n",
                grouped(kMainRecords).c_str(), kRepeats);
    std::printf("%-11s %-36s %7s %7s %11s %9s\n", "source", "program", "wall s", "cpu s", "records/s", "peak MiB");
    const char* only = std::getenv("KORVEX_BENCH_ONLY");
    const std::string part = only != nullptr ? only : "";
    for (const Source& source : sources) {
        if (part.empty() || part == "main" || part == source.kind) {
            bench.mainCase(source);
        }
    }
    if (!part.empty() && part != "scaling") {
        return 0;
    }

    std::printf(
        "\nScaling on SQLite, into an empty archive (every record becomes a new item); best of %d at each size.\n"
        "us/rec = (wall - a run's fixed cost) / records for Korvex, wall / records\n"
        "for the floor. B/rec = growth of the peak resident size per record added since the size before;\n"
        "TransferMode 2 indexes the Subject of every new item, TransferMode 1 does not.\n",
        kSmallRepeats);
    bench.scaling(sqlite);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    odbctest::useUtf8Locale();
    try {
        if (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0) {
            return runChildCommand(std::vector<std::string>(argv + 1, argv + argc));
        }
        return runBench();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_transfer: %s\n", error.what());
        return 1;
    }
}
