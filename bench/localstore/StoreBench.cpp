// Saves 100,000 address items of 24 fields through the David interface of the local archive store and,
// as the floor, inserts the same rows with a bare sqlite3 loop with the same durability settings (WAL,
// synchronous=NORMAL, a commit every 1,000 rows) and SQLite's default page size; a second bare loop
// uses the store's larger pages. Then times opening AllItems of the full archive and
// reading every Subject. Prints figures and ratios; asserts nothing.
#include "backends/local/ArchiveFile.h"
#include "backends/local/DavidRoot.h"
#include "backends/local/LocalServer.h"

#include <sqlite3.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace korvex;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 100000;
constexpr int kRuns = 5;
constexpr int kGroup = 1000;

using Row = std::array<std::string, 1 + core::kAddressPropertyCount>; // display name, then the 23 properties

std::vector<Row> makeRows() {
    std::vector<Row> rows(kItems);
    for (int i = 0; i < kItems; ++i) {
        rows[i][0] = "Firma " + std::to_string(i) + " GmbH";
        for (std::size_t f = 1; f < rows[i].size(); ++f) {
            rows[i][f] = std::string(core::kAddressPropertyNames[f - 1]) + " " + std::to_string(i * 31 + f);
        }
    }
    return rows;
}

// Wall-clock and processor time of the timed parts. Other programs on the machine and the disk's
// flushes move the wall-clock figure; the processor time shows the work done.
struct Time {
    double wall = 0;
    double cpu = 0;
};

double cpuNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class Stopwatch {
public:
    void start() {
        m_wallStart = Clock::now();
        m_cpuStart = cpuNow();
    }
    void stop() {
        m_time.wall += std::chrono::duration<double>(Clock::now() - m_wallStart).count();
        m_time.cpu += cpuNow() - m_cpuStart;
    }
    Time time() const { return m_time; }

private:
    Time m_time;
    Clock::time_point m_wallStart;
    double m_cpuStart = 0;
};

Time timed(const std::function<void()>& body) {
    Stopwatch watch;
    watch.start();
    body();
    watch.stop();
    return watch.time();
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The floor: what SQLite itself needs for the same rows and the same durability.
void bareInsert(const fs::path& file, const std::vector<Row>& rows, int pageSize) {
    sqlite3* db = nullptr;
    // Opened like the store opens its archives: one connection per thread, no per-call mutex.
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
          db);
    const std::string pragmas = "PRAGMA page_size=" + std::to_string(pageSize) +
                                "; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=5000";
    check(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), db);
    std::string create = "CREATE TABLE items (id INTEGER PRIMARY KEY, DisplayName";
    std::string insert = "INSERT INTO items (DisplayName";
    std::string values = "?";
    for (const auto name : core::kAddressPropertyNames) {
        create += ", " + std::string(name);
        insert += ", " + std::string(name);
        values += ", ?";
    }
    check(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr), db);
    insert += ") VALUES (" + values + ")";
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr), db);
    for (int i = 0; i < kItems; ++i) {
        if (i % kGroup == 0) {
            check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        }
        for (std::size_t f = 0; f < rows[i].size(); ++f) {
            sqlite3_bind_text(statement, static_cast<int>(f + 1), rows[i][f].data(),
                              static_cast<int>(rows[i][f].size()), SQLITE_STATIC);
        }
        check(sqlite3_step(statement), db);
        sqlite3_reset(statement);
        if (i % kGroup == kGroup - 1 || i == kItems - 1) {
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Through the interface as a transfer writes: NewItem, 24 fields, Save. The transfer hands over
// values it has just composed, so they are moved in; making them is not timed, as the floor's rows
// are not. Optionally AllItems is read for every record, as the transfer's loop does.
struct SaveTimes {
    Time whole;          // logon, every NewItem, setter, Save and release, logoff
    double saveOnly = 0; // the Save calls and the logoff that commits the last group, wall clock
};

SaveTimes interfaceSave(localstore::LocalServer& api, const std::string& archive, const std::vector<Row>& rows,
                        bool allItemsPerRecord) {
    constexpr std::size_t kChunk = 1000;
    Stopwatch watch;
    double saveOnly = 0;
    watch.start();
    auto session = api.open(archive::Access::Write);
    auto target = session->openArchive(archive);
    auto items = target->allItems();
    watch.stop();
    std::vector<std::array<core::Value, 1 + core::kAddressPropertyCount>> values(kChunk);
    for (std::size_t first = 0; first < rows.size(); first += kChunk) {
        const std::size_t count = std::min(kChunk, rows.size() - first);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t f = 0; f < values[i].size(); ++f) {
                values[i][f] = core::Value(rows[first + i][f]);
            }
        }
        watch.start();
        for (std::size_t i = 0; i < count; ++i) {
            if (allItemsPerRecord) {
                items = target->allItems();
            }
            auto item = items->newItem(archive::ItemKind::Address);
            item->setDisplayName(std::move(*values[i][0].get<std::string>()));
            for (std::size_t p = 0; p < core::kAddressPropertyCount; ++p) {
                item->setProperty(static_cast<core::AddressProperty>(p), std::move(values[i][p + 1]));
            }
            const auto saveStart = Clock::now();
            item->save();
            saveOnly += std::chrono::duration<double>(Clock::now() - saveStart).count();
        }
        watch.stop();
    }
    watch.start();
    const auto logoffStart = Clock::now();
    session->close();
    saveOnly += std::chrono::duration<double>(Clock::now() - logoffStart).count();
    watch.stop();
    return {watch.time(), saveOnly};
}

// A matched record as the transfer writes it: AllItems, the item by index, its Subject compared, every
// field set again, Save. Every item of the archive in turn; values made outside the timed part.
// `journaled`: the archive keeps the journal of the run, as a transfer's archive does by default.
// `suffix` makes every value new, so that every save writes. `varying`: each item leaves another of
// 256 sets of properties alone, as a source whose empty columns vary from record to record.
Time interfaceUpdate(localstore::LocalServer& api, const std::string& archive, const std::vector<Row>& rows,
                     bool journaled, const std::string& suffix, bool varying = false) {
    constexpr std::size_t kChunk = 1000;
    Stopwatch watch;
    watch.start();
    auto session = api.open(archive::Access::Write);
    auto target = session->openArchive(archive);
    if (journaled) {
        target->beginJournal("bench.def", 5);
    }
    watch.stop();
    std::size_t mismatches = 0;
    std::vector<std::array<core::Value, 1 + core::kAddressPropertyCount>> values(kChunk);
    for (std::size_t first = 0; first < rows.size(); first += kChunk) {
        const std::size_t count = std::min(kChunk, rows.size() - first);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t f = 0; f < values[i].size(); ++f) {
                values[i][f] = core::Value(rows[first + i][f] + suffix);
            }
        }
        watch.start();
        for (std::size_t i = 0; i < count; ++i) {
            const auto items = target->allItems();
            auto item = items->item(static_cast<std::int64_t>(first + i));
            mismatches += item->subject().empty() ? 1 : 0;
            item->setDisplayName(std::move(*values[i][0].get<std::string>()));
            for (std::size_t p = 0; p < core::kAddressPropertyCount; ++p) {
                if (!varying || (((first + i) >> (p % 8)) & 1u) == 0) {
                    item->setProperty(static_cast<core::AddressProperty>(p), std::move(values[i][p + 1]));
                }
            }
            item->setPreferredType(1);
            item->setCategory(3);
            item->save();
        }
        watch.stop();
    }
    watch.start();
    session->close();
    watch.stop();
    if (mismatches != 0) {
        std::fprintf(stderr, "bench_store: %zu items without a Subject\n", mismatches);
        std::exit(1);
    }
    return watch.time();
}

struct TempRoot {
    TempRoot() {
        std::string pattern = (fs::temp_directory_path() / "korvex-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = pattern;
        root = localstore::createDavidRoot(path / "david");
    }
    ~TempRoot() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
    fs::path root;
};

Time best(const std::vector<Time>& times) {
    Time result = times.front();
    for (const Time& time : times) {
        result.wall = std::min(result.wall, time.wall);
        result.cpu = std::min(result.cpu, time.cpu);
    }
    return result;
}

void printSave(const char* label, Time time, Time floor) {
    std::printf("  %-34s %7.3f s wall %5.2fx   %7.3f s cpu %5.2fx\n", label, time.wall, time.wall / floor.wall,
                time.cpu, time.cpu / floor.cpu);
}

} // namespace

int main() {
    const TempRoot temp;
    localstore::StoreOptions options;
    options.root = temp.root;
    localstore::LocalServer api(options);
    const std::vector<Row> rows = makeRows();

    std::vector<Time> floor;
    std::vector<Time> floorLargePages;
    std::vector<Time> store;
    std::vector<Time> storeSaveOnly;
    std::vector<Time> storePerRecord;
    for (int run = 0; run < kRuns; ++run) {
        const std::string name = "ARCHIVE/run" + std::to_string(run);
        for (const std::string& archive : {name, name + "-all"}) {
            fs::create_directories(temp.root / archive);
            localstore::createArchiveFile(temp.root / archive / localstore::kArchiveFileName);
        }
        floor.push_back(timed([&] { bareInsert(temp.path / ("floor" + std::to_string(run) + ".db"), rows, 4096); }));
        floorLargePages.push_back(timed([&] {
            bareInsert(temp.path / ("pages" + std::to_string(run) + ".db"), rows, localstore::kArchivePageSize);
        }));
        const SaveTimes times = interfaceSave(api, name, rows, false);
        store.push_back(times.whole);
        storeSaveOnly.push_back({times.saveOnly, 0});
        storePerRecord.push_back(interfaceSave(api, name + "-all", rows, true).whole);
    }
    const Time floorBest = best(floor);
    std::printf("Save %d new address items of 24 fields (best of %d runs; target <= 1.30x of the floor)\n", kItems,
                kRuns);
    printSave("bare sqlite3 loop (the floor)", floorBest, floorBest);
    printSave("same, with the store's page size", best(floorLargePages), floorBest);
    printSave("whole items through the interface", best(store), floorBest);
    printSave("same, AllItems read per record", best(storePerRecord), floorBest);
    const double saveOnly = best(storeSaveOnly).wall;
    std::printf("  %-34s %7.3f s wall %5.2fx\n", "the Save calls alone", saveOnly, saveOnly / floorBest.wall);

    // Reading a 100,000-item archive, as the transfer does before and during a run.
    std::vector<Time> open;
    std::vector<Time> again;
    std::vector<Time> subjectsByItem;
    std::vector<Time> subjectsAtOnce;
    std::size_t total = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto session = api.open(archive::Access::Write);
        std::unique_ptr<archive::Archive> archive;
        std::shared_ptr<archive::ItemCollection> items;
        open.push_back(timed([&] {
            archive = session->openArchive("ARCHIVE/run0");
            items = archive->allItems();
        }));
        again.push_back(timed([&] { items = archive->allItems(); }));
        subjectsByItem.push_back(timed([&] {
            for (std::int64_t i = 0; i < items->count(); ++i) {
                total += items->item(i)->subject().size();
            }
        }));
        subjectsAtOnce.push_back(timed([&] { total += items->subjects().size(); }));
        session->close();
    }
    std::vector<Time> updates;
    std::vector<Time> journaledUpdates;
    std::vector<Time> variedUpdates;
    // Taking turns; each archive is updated once of each kind, so all find items of the same size.
    for (int run = 0; run < kRuns; ++run) {
        const std::string archive = "ARCHIVE/run" + std::to_string(run);
        updates.push_back(interfaceUpdate(api, archive, rows, false, "x"));
        journaledUpdates.push_back(interfaceUpdate(api, archive, rows, true, "y"));
        variedUpdates.push_back(interfaceUpdate(api, archive, rows, false, "z", true));
    }
    std::printf("Read an archive of %d items (best of %d runs, wall clock)\n", kItems, kRuns);
    std::printf("  GetArchive + first AllItems        %9.3f ms\n", best(open).wall * 1e3);
    std::printf("  AllItems again, nothing changed    %9.3f ms\n", best(again).wall * 1e3);
    std::printf("  every Subject through item(i)      %9.3f ms\n", best(subjectsByItem).wall * 1e3);
    std::printf("  every Subject through subjects()   %9.3f ms\n", best(subjectsAtOnce).wall * 1e3);
    const Time update = best(updates);
    std::printf("Save every item of an archive of %d again as matched records (AllItems, item(i), Subject,\n"
                "24 fields, PreferredType, Category, Save; best of %d runs)\n",
                kItems, kRuns);
    std::printf("  through the interface              %7.3f s wall %7.3f s cpu\n", update.wall, update.cpu);
    const Time journaled = best(journaledUpdates);
    std::printf("  the same keeping the run's journal %7.3f s wall %7.3f s cpu (%.2fx)\n", journaled.wall,
                journaled.cpu, journaled.wall / update.wall);
    const Time varied = best(variedUpdates);
    std::printf("  256 sets of properties, not 1      %7.3f s wall %7.3f s cpu (%.2fx)\n", varied.wall, varied.cpu,
                varied.wall / update.wall);
    return total == 0 ? 1 : 0;
}
