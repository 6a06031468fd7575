/*
 * Reads the NETRC and KORVEX_CA_FILE variables into connection settings, ignoring unset or empty
 * ones, and names the netrc file for messages, "~/.netrc" when none is set.
 */
#include "carddav/ConnectionSettings.h"

namespace korvex::carddav {

ConnectionSettings ConnectionSettings::fromEnvironment(const core::EnvironmentLookup& environment) {
    ConnectionSettings settings;
    if (auto netrc = environment("NETRC"); netrc && !netrc->empty()) {
        settings.netrcFile = *netrc;
    }
    if (auto ca = environment("KORVEX_CA_FILE"); ca && !ca->empty()) {
        settings.caFile = *ca;
    }
    return settings;
}

std::string ConnectionSettings::netrcDescription() const {
    if (netrcFile.empty()) {
        return "~/.netrc";
    }
    return netrcFile.string();
}

} // namespace korvex::carddav
