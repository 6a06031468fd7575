#pragma once

#include "definition/Definition.h"
#include "os/Environment.h"

#include <filesystem>
#include <string>

namespace korvex::definition {

// Where the command line says the password of the data source is; a password itself is never an
// argument, as every user can read a process's arguments.
struct PasswordOptions {
    std::string file;            // --password-file: a file only its owner may read
    std::string environmentName; // --password-env: the variable that holds it

    bool named() const { return !file.empty() || !environmentName.empty(); }
};

// The password a connect passes for `definition`, the first of:
//   1. the file named by --password-file,
//   2. the variable named by --password-env,
//   3. the definition's own password (PASSWORT), when it holds one,
//   4. the file the definition names (PASSWORTDATEI), relative to `definitionFolder`,
//   5. none (empty): the driver then takes the password of the data source's own entry in odbc.ini.
// The command line comes before the definition, so a run can take its password elsewhere without
// the file being edited. Throws core::Error when the source chosen gives no password; the detail
// names the file or the variable and the reason, never the password.
std::string connectPassword(const Definition& definition, const std::filesystem::path& definitionFolder,
                            const PasswordOptions& options, const os::EnvironmentLookup& environment);

// The first line of a password file, without its line end. Like .pgpass, the file must be a regular
// file (a symbolic link is followed) owned by the user the program runs as, with no permission bit
// for the group or others. Throws core::Error (errors::PasswordUnavailable) naming the
// file and the reason, never what it holds.
std::string readPasswordFile(const std::filesystem::path& path);

} // namespace korvex::definition
