// Korvex writing into CardDAV address books, against Radicale and Xandikos side by side, 1,000 rows of
// the demo's address table (demo/make_addresses.py) from SQLite-ODBC (StepAPI=1) through the demo's
// definition (demo/kunden.def, 18 links, its archive path the address book's URL):
//   - Korvex creating the cards (TransferMode 2 into an empty address book),
//   - the floor: a bare libcurl multi program PUTting the very cards Korvex wrote (read back from
//     Korvex's book) into a fresh book, If-None-Match: *, over the same 4 keep-alive connections,
//   - the peer: the rows exported as .vcf files by a python3 script (sqlite3), then `vdirsyncer sync`
//     into a fresh book,
//   - the rerun: 10 rows (1 %) changed, Korvex run again in TransferMode 2; the cards whose ETag
//     changed count what it wrote.
// Both servers get slower the more cards a book holds (Radicale and Xandikos scan it per write), so
// 1,000 is the size, and every figure is one run, not the best of several: even so the whole takes
// about 7 minutes on two busy cores, where the servers' own work sets every time, so figures from a
// loaded machine vary by tens of percent from run to run. Every measured program is a process of its own (its peak
// resident size is its own). The servers are those of scripts/bench, else the benchmark starts its own
// (scripts/dav-servers). Prints; asserts nothing.
#include "AccessLog.h"
#include "DavChildCommands.h"
#include "DavServers.h"
#include "common/Workspace.h"
#include "transfer/ChildProcess.h"

#include "OdbcFixture.h"
#include "backends/carddav/http/CardDavClient.h"
#include "backends/local/DavidRoot.h"
#include "source/Connection.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace korvex;
using namespace korvex::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kRows = 1000;
constexpr int kChangedRows = 10;
constexpr double kCreatingTarget = 1.15;
constexpr double kRerunTarget = 0.10;
constexpr const char* kDsn = "BenchKunden";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kShell = "/bin/sh";

fs::path sourceFile(const char* relative) {
    return fs::path(KORVEX_SOURCE_DIR) / relative;
}

// The demo's definition with the bench's data source and the address book as its archive path; the
// rest (links, TransferMode 2, categories, log) byte for byte as shipped.
void writeDefinition(const fs::path& path, const std::string& book) {
    std::ifstream demo(sourceFile("demo/kunden.def"), std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    for (std::string line; std::getline(demo, line);) {
        if (line.rfind("DSN=", 0) == 0) {
            line = std::string("DSN=") + kDsn + (line.back() == '\r' ? "\r" : "");
        } else if (line.rfind("TAS=", 0) == 0) {
            line = "TAS=" + book + (line.back() == '\r' ? "\r" : "");
        }
        out << line << '\n';
    }
}

std::string shellQuoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// One server's figures.
struct Figures {
    ChildCost korvex;
    std::size_t korvexCards = 0;
    ChildCost floor;
    std::size_t floorCards = 0;
    ChildCost peerExport;
    ChildCost peerSync;
    std::size_t peerCards = 0;
    ChildCost rerun;
    std::size_t rerunChanged = 0;
    std::size_t rerunAdded = 0;
    std::size_t rerunCards = 0;
    // From the server's access log, where it keeps one.
    std::optional<std::string> korvexRequests;
    std::optional<std::string> floorRequests;
    std::optional<std::string> peerRequests;
    std::optional<std::string> rerunRequests;
};

struct Server {
    const char* name;
    std::string booksUrl; // the collection new address books go in
    std::optional<fs::path> accessLog;
};

// The requests a measured program sends, where the server logs them.
class RequestCount {
public:
    explicit RequestCount(const std::optional<fs::path>& file) {
        if (file) {
            m_log.emplace(*file);
            m_log->mark();
        }
    }
    std::optional<std::string> requestsSince() const {
        return m_log ? std::optional<std::string>(m_log->requestsSinceMark()) : std::nullopt;
    }

private:
    std::optional<AccessLog> m_log;
};

class CardDavBench {
public:
    CardDavBench(fs::path self, const fs::path& workspace, const DavServers& servers)
        : m_self(std::move(self)), m_workspace(workspace), m_servers(servers), m_client(settings(servers)),
          m_root(localstore::createDavidRoot(workspace / "david")), m_database(workspace / "adressen.db") {
        m_odbc.addUserSource(kDsn, {{"Driver", "SQLite3"}, {"Database", m_database.string()}, {"StepAPI", "1"}});
    }

    Figures measure(const Server& server) {
        const fs::path folder = m_workspace / server.name;
        fs::create_directories(folder);
        runChild({kPython, sourceFile("demo/make_addresses.py").string(), m_database.string(), std::to_string(kRows)});
        Figures figures;

        const std::string korvexBook = freshBook(server, "korvex");
        writeDefinition(folder / "kunden.def", korvexBook);
        const RequestCount korvexRequests(server.accessLog);
        figures.korvex = runChild({m_self, "--korvex", (folder / "kunden.def").string(), m_root.string()});
        figures.korvexRequests = korvexRequests.requestsSince();
        const auto written = m_client.list(korvexBook).cards;
        figures.korvexCards = written.size();

        const fs::path cards = folder / "cards";
        fs::create_directories(cards);
        for (const carddav::StoredCard& card : written) {
            std::ofstream(cards / fs::path(card.url).filename(), std::ios::binary) << card.vcard;
        }
        const std::string floorBook = freshBook(server, "floor");
        const RequestCount floorRequests(server.accessLog);
        figures.floor = runChild({m_self, "--floor", floorBook, cards.string()});
        figures.floorRequests = floorRequests.requestsSince();
        figures.floorCards = m_client.list(floorBook).cards.size();

        const std::string peerBook = freshBook(server, "peer");
        const fs::path vcards = folder / "vcf";
        figures.peerExport = runChild(
            {kPython, sourceFile("bench/carddav/export_vcards.py").string(), m_database.string(), vcards.string()});
        const fs::path config = writeSyncConfig(folder, vcards, peerBook);
        const std::string vdirsyncer = "vdirsyncer -c " + shellQuoted(config);
        runChild(
            {kShell, "-c", "yes | " + vdirsyncer + " discover >>" + shellQuoted(folder / "vdirsyncer.log") + " 2>&1"});
        const RequestCount peerRequests(server.accessLog);
        figures.peerSync =
            runChild({kShell, "-c", "exec " + vdirsyncer + " sync 2>>" + shellQuoted(folder / "vdirsyncer.log")});
        figures.peerRequests = peerRequests.requestsSince();
        figures.peerCards = m_client.list(peerBook).cards.size();

        const auto before = etags(korvexBook);
        changeRows();
        const RequestCount rerunRequests(server.accessLog);
        figures.rerun = runChild({m_self, "--korvex", (folder / "kunden.def").string(), m_root.string()});
        figures.rerunRequests = rerunRequests.requestsSince();
        const auto after = etags(korvexBook);
        figures.rerunCards = after.size();
        for (const auto& [url, etag] : after) {
            const auto found = before.find(url);
            if (found == before.end()) {
                ++figures.rerunAdded;
            } else if (found->second != etag) {
                ++figures.rerunChanged;
            }
        }
        return figures;
    }

private:
    static carddav::ConnectionSettings settings(const DavServers& servers) {
        carddav::ConnectionSettings settings;
        settings.netrcFile = servers.netrcFile();
        return settings;
    }

    std::string freshBook(const Server& server, const std::string& purpose) {
        const std::string url = server.booksUrl + "bench-" + purpose + "-" + std::to_string(++m_books) + "/";
        m_client.makeAddressBook(url, "Bench " + purpose);
        return url;
    }

    std::map<std::string, std::string> etags(const std::string& book) {
        std::map<std::string, std::string> result;
        for (const carddav::StoredCard& card : m_client.list(book).cards) {
            result[card.url] = card.etag;
        }
        return result;
    }

    // 1 % of the rows: customers that have a card move to Berlin.
    void changeRows() {
        source::Connection connection;
        connection.connect(kDsn, "", "");
        connection.executeDirect("update adressen set ORT = 'Berlin', PLZ = '10117', BUNDESLAND = 'Berlin' "
                                 "where ID in (select ID from adressen where NACHNAME is not null and "
                                 "ORT <> 'Berlin' order by ID limit " +
                                 std::to_string(kChangedRows) + ")");
    }

    // vdirsyncer's pair: the folder of .vcf files, and the address book as one collection with the
    // login as plain settings (it reads no netrc).
    fs::path writeSyncConfig(const fs::path& folder, const fs::path& vcards, const std::string& book) const {
        const fs::path config = folder / "vdirsyncer.conf";
        std::ofstream out(config);
        out << "[general]\nstatus_path = \"" << (folder / "vdirsyncer-status").string() << "/\"\n\n"
            << "[pair bench]\na = \"bench_folder\"\nb = \"bench_book\"\ncollections = null\n\n"
            << "[storage bench_folder]\ntype = \"filesystem\"\npath = \"" << vcards.string()
            << "/\"\nfileext = \".vcf\"\n\n"
            << "[storage bench_book]\ntype = \"carddav\"\nurl = \"" << book << "\"\nusername = \"" << m_servers.user()
            << "\"\npassword = \"" << m_servers.password() << "\"\n";
        return config;
    }

    fs::path m_self;
    fs::path m_workspace;
    const DavServers& m_servers;
    carddav::CardDavClient m_client;
    odbctest::OdbcSandbox m_odbc;
    fs::path m_root;
    fs::path m_database;
    int m_books = 0;
};

std::string cell(const char* format, double a, double b = 0, double c = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

void row(const char* label, const std::string& radicale, const std::string& xandikos) {
    std::printf("%-40s %-24s %-24s\n", label, radicale.c_str(), xandikos.c_str());
}

const char* targetVerdict(bool met) {
    return met ? "met" : "missed";
}

void print(const Figures& r, const Figures& x) {
    const auto run = [](const ChildCost& cost, std::size_t cards) {
        return cell("%6.2f s %5.0f cards", cost.wallSeconds, static_cast<double>(cards));
    };
    const auto timed = [](const ChildCost& cost) { return cell("%6.2f s", cost.wallSeconds); };
    const auto peak = [](const ChildCost& cost) { return cell("%6.1f MiB", mib(cost.peakKiB)); };
    const auto peer = [](const Figures& f) { return f.peerExport.wallSeconds + f.peerSync.wallSeconds; };

    std::printf("%-40s %-24s %-24s\n", "", "Radicale", "Xandikos");
    row("Korvex, TransferMode 2 into an empty book", run(r.korvex, r.korvexCards), run(x.korvex, x.korvexCards));
    row("  cpu", cell("%6.2f s", r.korvex.cpuSeconds), cell("%6.2f s", x.korvex.cpuSeconds));
    row("  peak resident", peak(r.korvex), peak(x.korvex));
    row("floor: libcurl multi, 4 connections", run(r.floor, r.floorCards), run(x.floor, x.floorCards));
    row("peer: export .vcf (python3, sqlite3)", timed(r.peerExport), timed(x.peerExport));
    row("peer: vdirsyncer sync", run(r.peerSync, r.peerCards), run(x.peerSync, x.peerCards));
    row("peer: export + sync", cell("%6.2f s", peer(r)), cell("%6.2f s", peer(x)));
    row("rerun, 10 rows changed", timed(r.rerun), timed(x.rerun));
    row("  cards whose ETag changed / added",
        cell("%4.0f / %.0f of %.0f", static_cast<double>(r.rerunChanged), static_cast<double>(r.rerunAdded),
             static_cast<double>(r.rerunCards)),
        cell("%4.0f / %.0f of %.0f", static_cast<double>(x.rerunChanged), static_cast<double>(x.rerunAdded),
             static_cast<double>(x.rerunCards)));
    row("  peak resident", peak(r.rerun), peak(x.rerun));
    std::printf("\n");

    const double floorR = r.korvex.wallSeconds / r.floor.wallSeconds;
    const double floorX = x.korvex.wallSeconds / x.floor.wallSeconds;
    row("Korvex/floor (target <= 1.15)", cell("%6.2fx ", floorR) + targetVerdict(floorR <= kCreatingTarget),
        cell("%6.2fx ", floorX) + targetVerdict(floorX <= kCreatingTarget));
    row("peer/Korvex", cell("%6.2fx", peer(r) / r.korvex.wallSeconds), cell("%6.2fx", peer(x) / x.korvex.wallSeconds));
    const double rerunR = r.rerun.wallSeconds / r.korvex.wallSeconds;
    const double rerunX = x.rerun.wallSeconds / x.korvex.wallSeconds;
    row("rerun/first run (target < 0.10)", cell("%6.3fx ", rerunR) + targetVerdict(rerunR < kRerunTarget),
        cell("%6.3fx ", rerunX) + targetVerdict(rerunX < kRerunTarget));
    row("rerun/first run, peak resident", cell("%6.2fx", static_cast<double>(r.rerun.peakKiB) / r.korvex.peakKiB),
        cell("%6.2fx", static_cast<double>(x.rerun.peakKiB) / x.korvex.peakKiB));

    std::printf("\nRequests the server logged (Xandikos; Radicale logs none):\n");
    const std::pair<const char*, const std::optional<std::string>*> counts[] = {{"Korvex", &x.korvexRequests},
                                                                                {"floor", &x.floorRequests},
                                                                                {"vdirsyncer sync", &x.peerRequests},
                                                                                {"Korvex rerun", &x.rerunRequests}};
    for (const auto& [label, count] : counts) {
        std::printf("  %-16s %s\n", label, count->value_or("not logged").c_str());
    }
}

int runCardDavBench(const fs::path& self) {
    const Workspace workspace("carddav");
    const DavServers servers(workspace.path() / "servers");
    // Korvex and the floor find the login where a user keeps it.
    ::setenv("NETRC", servers.netrcFile().c_str(), 1);
    CardDavBench bench(self, workspace.path(), servers);
    std::printf("%d rows of the demo's address table (SQLite-ODBC), the demo's definition; one run each\n\n", kRows);
    const Figures radicale = bench.measure({"radicale", servers.radicaleUrl() + "korvex/", std::nullopt});
    const Figures xandikos =
        bench.measure({"xandikos", servers.xandikosUrl() + "user/contacts/", servers.logFile("xandikos")});
    print(radicale, xandikos);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    odbctest::useUtf8Locale();
    try {
        if (argc > 1) {
            return runChildCommand(std::vector<std::string>(argv + 1, argv + argc));
        }
        return runCardDavBench(fs::canonical("/proc/self/exe"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_carddav: %s\n", error.what());
        return 1;
    }
}
