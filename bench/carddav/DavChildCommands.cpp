/*
 * Runs one measured program inside the benchmark's child process. runChildCommand chooses by the
 * first of exactly three arguments: either a batch run of a definition file against a local David
 * root, or the libcurl floor writer over a folder of card files. It returns that program's exit
 * status.
 */
#include "DavChildCommands.h"

#include "FloorPut.h"

#include "backends/carddav/http/ConnectionSettings.h"
#include "batch/BatchRun.h"
#include "destination/Destination.h"
#include "transfer/TransferObserver.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace korvex::bench {

namespace {

int korvexRun(const std::string& definition, const std::string& root) {
    runs::RunOptions options;
    options.definitionPath = definition;
    destination::DestinationOptions store;
    store.root = root;
    const auto api = destination::createServer(store);
    transfer::TransferObserver quiet;
    return batch::runBatch(options, *api, quiet, std::cout, std::cerr);
}

std::vector<PreparedCard> readCards(const fs::path& folder) {
    std::vector<PreparedCard> cards;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        cards.push_back({entry.path().filename().string(), text.str()});
    }
    // Directory order is unspecified, so sorting by file name makes the PUT order the same from
    // run to run.
    std::sort(cards.begin(), cards.end(), [](const PreparedCard& a, const PreparedCard& b) { return a.name < b.name; });
    return cards;
}

int floorRun(const std::string& book, const std::string& folder) {
    const std::vector<PreparedCard> cards = readCards(folder);
    const carddav::ConnectionSettings defaults;
    const char* netrc = std::getenv("NETRC");
    // An unset NETRC passes an empty path. The connection count is the default a fresh
    // ConnectionSettings holds.
    const FloorResult result = putAll(book, cards, netrc != nullptr ? netrc : "", defaults.maxConnections);
    for (const std::string& failure : result.failures) {
        std::cerr << "floor: " << failure << '\n';
    }
    // Only the count of cards created goes to stdout. Any failed PUT makes the exit status 1.
    std::cout << result.created << '\n';
    return result.failures.empty() ? 0 : 1;
}

} // namespace

int runChildCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() == 3 && arguments[0] == "--korvex") {
        return korvexRun(arguments[1], arguments[2]);
    }
    if (arguments.size() == 3 && arguments[0] == "--floor") {
        return floorRun(arguments[1], arguments[2]);
    }
    // Anything else, including a known flag with the wrong number of arguments, exits with 2.
    std::cerr << "unknown child command\n";
    return 2;
}

} // namespace korvex::bench
