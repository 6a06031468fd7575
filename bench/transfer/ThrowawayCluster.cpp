/*
 * Starts a PostgreSQL cluster through the pg-cluster script unless the environment already
 * describes one, and copies the script's export lines into this process's environment. The
 * destructor stops the cluster and deletes its folder; an empty m_folder marks that nothing was
 * started here, so the stop is skipped.
 */
#include "ThrowawayCluster.h"

#include "OdbcFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvex::bench {

ThrowawayCluster::ThrowawayCluster(const std::filesystem::path& sourceDir)
    : m_script(sourceDir / "scripts" / "pg-cluster") {
    if (odbctest::PostgresServer::fromEnvironment()) {
        return;
    }
    // The process id keeps the folders of concurrent runs apart.
    m_folder = std::filesystem::temp_directory_path() / ("korvex-bench-pg-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    const std::string command = m_script.string() + " start " + m_folder.string();
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
        std::fprintf(stderr, "cannot run %s\n", m_script.c_str());
        return;
    }
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        const std::string text(line);
        const auto equals = text.find('=');
        // For "export KORVEX_PG_PORT=5433\n", the name runs from index 7 up to '=' and the value
        // from after '=' through the last character that is not CR or LF, giving "5433"; quotes
        // are kept as they are.
        if (text.rfind("export ", 0) == 0 && equals != std::string::npos) {
            const std::string value = text.substr(equals + 1, text.find_last_not_of("\r\n") - equals);
            setenv(text.substr(7, equals - 7).c_str(), value.c_str(), 1);
        }
    }
    // m_folder stays set here, so the destructor still stops the cluster and removes the folder.
    if (pclose(out) != 0) {
        std::fprintf(stderr, "scripts/pg-cluster start failed: PostgreSQL is left out\n");
        unsetenv("KORVEX_PG_PORT");
    }
}

ThrowawayCluster::~ThrowawayCluster() {
    if (m_folder.empty()) {
        return;
    }
    const std::string command = m_script.string() + " stop " + m_folder.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "stopping the benchmark cluster failed\n");
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

} // namespace korvex::bench
