/*
 * Finds the CardDAV servers a run talks to. If both server URLs are already in the environment, it
 * uses them as they are. Otherwise it runs scripts/dav-servers start on its folder, copies the
 * export lines the script prints into this process's environment, and runs stop on that folder at
 * destruction. Every accessor reads the environment or the netrc file afresh at call time, so each
 * depends on the variables being set by then.
 */
#include "DavServers.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace korvex::bench {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string("no ") + name + " from scripts/dav-servers");
    }
    return value;
}

std::string script() {
    return (fs::path(KORVEX_SOURCE_DIR) / "scripts" / "dav-servers").string();
}

std::string readCommand(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string output;
    char buffer[4096];
    // fread returns 0 at end of output, which ends the loop. A non-zero status from pclose makes
    // the whole command fail, even when it printed output.
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    if (::pclose(pipe) != 0) {
        throw std::runtime_error(command + " failed");
    }
    return output;
}

// Takes over the "export NAME=VALUE" lines the script prints.
void exportLines(const std::string& text) {
    const std::string prefix = "export ";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const std::size_t equals = line.find('=');
        // Only lines starting with "export " and holding an "=" count. For "export A=b=c" the name
        // is A and the value is b=c, taken as printed with no unquoting.
        if (line.rfind(prefix, 0) == 0 && equals != std::string::npos) {
            const std::string name = line.substr(prefix.size(), equals - prefix.size());
            ::setenv(name.c_str(), line.substr(equals + 1).c_str(), 1);
        }
        start = end + 1;
    }
}

} // namespace

DavServers::DavServers(const fs::path& folder) {
    // Servers the environment already names are left alone: m_ownFolder stays empty, so the
    // destructor stops nothing.
    if (std::getenv("KORVEX_RADICALE_URL") != nullptr && std::getenv("KORVEX_XANDIKOS_URL") != nullptr) {
        return;
    }
    m_ownFolder = folder;
    exportLines(readCommand(script() + " start '" + folder.string() + "'"));
}

DavServers::~DavServers() {
    if (m_ownFolder) {
        const std::string command = script() + " stop '" + m_ownFolder->string() + "'";
        // A destructor should not throw, so a failed stop is only reported on stderr.
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "%s failed\n", command.c_str());
        }
    }
}

std::string DavServers::radicaleUrl() const {
    return variable("KORVEX_RADICALE_URL");
}

std::string DavServers::xandikosUrl() const {
    return variable("KORVEX_XANDIKOS_URL");
}

fs::path DavServers::netrcFile() const {
    return variable("KORVEX_DAV_NETRC");
}

fs::path DavServers::logFile(const std::string& name) const {
    return netrcFile().parent_path() / (name + ".log");
}

std::string DavServers::user() const {
    return netrcValue("login");
}

std::string DavServers::password() const {
    return netrcValue("password");
}

std::string DavServers::netrcValue(const std::string& key) const {
    std::ifstream netrc(netrcFile());
    std::string word;
    while (netrc >> word) {
        // The value is the whitespace-separated word right after the first matching key. A key
        // with nothing after it ends the search and throws.
        if (word == key && netrc >> word) {
            return word;
        }
    }
    throw std::runtime_error("no " + key + " in " + netrcFile().string());
}

} // namespace korvex::bench
