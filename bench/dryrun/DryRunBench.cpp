// A dry run against the real run of the same definition: 100,000 records of 8 linked columns from
// SQLite-ODBC (TransferMode 2) into an archive that already holds 50,000 items, one for every second
// record, so that half of the records update an item and half create one. Every run starts from a
// fresh copy of the same prefilled archive; real and dry runs alternate, so that a drifting machine
// slows both alike. Each time runs from loading the definition file to the end of the run, the
// summary a dry run prints included. The figure to watch is the ratio dry / real (target: at most
// 1.5). Prints; asserts nothing.
#include "OdbcFixture.h"
#include "common/EightColumnAddresses.h"

#include "archive/Server.h"
#include "backends/local/ArchiveFile.h"
#include "backends/local/DavidRoot.h"
#include "backends/local/LocalServer.h"
#include "batch/BatchRun.h"
#include "core/AddressField.h"
#include "core/Value.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace korvex;

namespace {

constexpr int kRecords = 100000;
constexpr int kRepeats = 3;
constexpr double kTarget = 1.5;
constexpr const char* kArchive = "ARCHIVE/USER/a";
constexpr const char* kTemplate = "ARCHIVE/USER/template";

// The display name the definition's first link composes for record `i`.
std::string displayName(int i) {
    return "Name " + std::to_string(i) + ", Vorname " + std::to_string(i % 97);
}

// Counts what became of the records, so that the lines printed show that both runs did the same work.
class Counting : public transfer::TransferObserver {
public:
    void itemSaved(const std::string&, bool created) override { ++(created ? m_created : m_updated); }

    std::int64_t created() const { return m_created; }
    std::int64_t updated() const { return m_updated; }

private:
    std::int64_t m_created = 0;
    std::int64_t m_updated = 0;
};

class Workspace {
public:
    Workspace() : m_folder(fs::temp_directory_path() / ("korvex-bench-dryrun-" + std::to_string(::getpid()))) {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_root = localstore::createDavidRoot(m_folder / "david");
        fillTemplate();
        writeDefinition();
    }
    ~Workspace() { fs::remove_all(m_folder); }

    const fs::path& root() const { return m_root; }
    const fs::path& definition() const { return m_definition; }

    // The archive as it was before any run; a real run leaves it changed, a dry run must not be
    // credited with a warmer or smaller archive than the real one got.
    void restoreArchive() const {
        const fs::path archive = m_root / kArchive;
        fs::remove_all(archive);
        fs::create_directories(archive);
        const fs::path from = m_root / kTemplate;
        for (const std::string suffix : {"", "-wal"}) {
            const fs::path file = from / (std::string(localstore::kArchiveFileName) + suffix);
            if (fs::exists(file)) {
                fs::copy_file(file, archive / file.filename());
            }
        }
    }

private:
    // Through the store's own API, as a user's earlier runs or another program would have left it:
    // the matching items hold a City and a Title the run does not set, so an update changes something.
    void fillTemplate() const {
        const fs::path folder = m_root / kTemplate;
        fs::create_directories(folder);
        localstore::createArchiveFile(folder / localstore::kArchiveFileName);
        localstore::StoreOptions options;
        options.root = m_root;
        localstore::LocalServer api(options);
        auto session = api.open(archive::Access::Write);
        auto items = session->openArchive(kTemplate)->allItems();
        for (int i = 2; i <= kRecords; i += 2) {
            auto item = items->newItem(archive::ItemKind::Address);
            item->setDisplayName(displayName(i));
            item->setProperty(core::AddressProperty::City, core::Value("Alt"));
            item->setProperty(core::AddressProperty::Title, core::Value("Dr."));
            item->save();
        }
        session->close();
    }

    void writeDefinition() {
        m_definition = m_folder / "bench.def";
        std::ofstream out(m_definition, std::ios::binary);
        out << bench::eightColumnDefinition("BenchDryRun", kArchive);
    }

    fs::path m_folder;
    fs::path m_root;
    fs::path m_definition;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Kind {
    const char* label;
    bool dryRun;
    bool details;
    std::vector<double> times;
    std::int64_t created = 0;
    std::int64_t updated = 0;
};

void timedRun(const Workspace& workspace, archive::Server& api, Kind& kind) {
    workspace.restoreArchive();
    runs::RunOptions options;
    options.definitionPath = workspace.definition().string();
    options.dryRun = kind.dryRun;
    options.details = kind.details;
    Counting counting;
    std::ostringstream out;
    std::ostringstream err;
    const auto start = std::chrono::steady_clock::now();
    const int status = batch::runBatch(options, api, counting, out, err);
    kind.times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != 0) {
        std::fprintf(stderr, "the run (%s) failed: %s\n", kind.label, err.str().c_str());
        std::exit(1);
    }
    kind.created = counting.created();
    kind.updated = counting.updated();
}

} // namespace

int main() {
    odbctest::useUtf8Locale();
    odbctest::OdbcSandbox sandbox;
    sandbox.addSqliteSource("BenchDryRun", bench::eightColumnTable(kRecords));
    const Workspace workspace;
    localstore::StoreOptions options;
    options.root = workspace.root();
    localstore::LocalServer api(options);

    Kind real{"real run", false, false, {}};
    Kind dry{"dry run", true, false, {}};
    Kind detailed{"dry run, --details", true, true, {}};
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        for (Kind* kind : {&real, &dry, &detailed}) {
            timedRun(workspace, api, *kind);
        }
    }

    const double realTime = median(real.times);
    std::printf("dry run against the real run: %d records x %zu columns, SQLite-ODBC, TransferMode 2, archive of "
                "%d items, median of %d\n",
                kRecords, bench::kEightColumnCount, kRecords / 2, kRepeats);
    for (const Kind* kind : {&real, &dry, &detailed}) {
        const double time = median(kind->times);
        std::printf("  %-20s %7.3f s  %9.0f records/s  (created %lld, updated %lld)", kind->label, time,
                    kRecords / time, static_cast<long long>(kind->created), static_cast<long long>(kind->updated));
        if (kind->dryRun) {
            std::printf("  dry / real %5.2f x (target <= %.1f: %s)", time / realTime, kTarget,
                        time / realTime <= kTarget ? "met" : "missed");
        }
        std::printf("\n");
    }
    return 0;
}
