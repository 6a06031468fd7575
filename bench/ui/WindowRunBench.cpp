// A transfer run shown in the window against the same definition in BatchMode without it: 100,000
// records of 8 columns from SQLite-ODBC into an empty archive (TransferMode 2), both in this process,
// alternating, each into an archive of its own. Both times run from loading the definition file to
// the end of the run; the window is already open. It processes its events and repaints during the
// run; the figure to watch is the ratio (target: at most 1.15). Prints; asserts nothing.
#include "OdbcFixture.h"
#include "common/EightColumnAddresses.h"

#include "backends/local/ArchiveFile.h"
#include "backends/local/DavidRoot.h"
#include "backends/local/LocalServer.h"
#include "batch/BatchRun.h"
#include "os/ProgramSettings.h"
#include "ui/MainWindow.h"
#include "ui/WindowProgram.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
constexpr double kTarget = 1.15;

class Workspace {
public:
    Workspace() : m_folder(fs::temp_directory_path() / ("korvex-bench-window-" + std::to_string(::getpid()))) {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_root = localstore::createDavidRoot(m_folder / "david");
    }
    ~Workspace() { fs::remove_all(m_folder); }

    const fs::path& root() const { return m_root; }
    const fs::path& folder() const { return m_folder; }

    // A definition file that writes into a new, empty archive of its own.
    fs::path definition(const std::string& name) const {
        const std::string archive = "ARCHIVE/USER/" + name;
        fs::create_directories(m_root / archive);
        localstore::createArchiveFile(m_root / archive / localstore::kArchiveFileName);
        const fs::path file = m_folder / (name + ".def");
        std::ofstream out(file, std::ios::binary);
        out << bench::eightColumnDefinition("BenchWindow", archive);
        return file;
    }

private:
    fs::path m_folder;
    fs::path m_root;
};

double seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

template <typename Run>
double timed(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return seconds(std::chrono::steady_clock::now() - start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    odbctest::useUtf8Locale();
    odbctest::OdbcSandbox sandbox;
    sandbox.addSqliteSource("BenchWindow", bench::eightColumnTable(kRecords));
    Workspace workspace;
    localstore::StoreOptions options;
    options.root = workspace.root();
    localstore::LocalServer api(options);

    QApplication application(argc, argv);
    ui::prepareApplicationStyle();

    std::vector<double> batch;
    std::vector<double> window;
    qint64 longestSilence = 0;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        const fs::path batchFile = workspace.definition("batch" + std::to_string(repeat));
        batch.push_back(timed([&] {
            runs::RunOptions batchOptions;
            batchOptions.definitionPath = batchFile.string();
            transfer::TransferObserver quiet;
            std::ostringstream out;
            std::ostringstream err;
            if (batch::runBatch(batchOptions, api, quiet, out, err) != 0) {
                std::fprintf(stderr, "the BatchMode run failed: %s\n", err.str().c_str());
                std::exit(1);
            }
        }));
        const fs::path windowFile = workspace.definition("window" + std::to_string(repeat));
        // The window is open before the clock starts: it is the run that is compared, not start-up.
        ui::MainWindow shown(ui::WindowContext{"DEUTSCH", &api, os::Settings(workspace.folder())});
        shown.show();
        QCoreApplication::processEvents();
        // A timer that fires whenever the window gets to process events: its longest silence is how
        // long the window was unresponsive.
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestSilence = std::max(longestSilence, sinceTick.restart()); });
        ticker.start(5);
        window.push_back(timed([&] { shown.runBatch(runs::RunOptions{windowFile.string()}); }));
        ticker.stop();
        if (shown.exitStatus() != 0) {
            std::fprintf(stderr, "the window's run failed\n");
            return 1;
        }
    }

    const double batchTime = median(batch);
    const double windowTime = median(window);
    std::printf("window run against BatchMode: %d records x %zu columns, SQLite-ODBC, TransferMode 2, median of %d\n",
                kRecords, bench::kEightColumnCount, kRepeats);
    std::printf("  BatchMode (no window)   %7.3f s   %9.0f records/s\n", batchTime, kRecords / batchTime);
    std::printf("  window (shown, events)  %7.3f s   %9.0f records/s\n", windowTime, kRecords / windowTime);
    std::printf("  longest time without event processing in the window: %lld ms (target <= 100)\n",
                static_cast<long long>(longestSilence));
    std::printf("  window / BatchMode      %7.2f x   (target <= %.2f: %s)\n", windowTime / batchTime, kTarget,
                windowTime / batchTime <= kTarget ? "met" : "missed");
    return 0;
}
