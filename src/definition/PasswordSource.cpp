/*
 * Finds the password for a data source connect from whichever source connectPassword picks first.
 * A password file is opened once, checked by requireOwnerOnly through fstat on that same
 * descriptor, then read by readAll up to a size limit, and only its first line is used. An
 * environment variable is looked up through the lookup passed in, so a run can be given a
 * different environment. Every refusal throws core::Error with PasswordUnavailable.
 */
#include "definition/PasswordSource.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "os/FileDescriptor.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::definition {

namespace {

// A password is one short line; anything longer is not a password file.
constexpr std::size_t kMostBytes = 4096;

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& reason) {
    throw core::Error(core::errors::PasswordUnavailable,
                      "the password file " + path.string() + " is not used: " + reason);
}

// Example: st_mode 0100640 gives "0640"; the mask drops the file-type bits.
std::string octal(mode_t mode) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
    return text.data();
}

// Refuses what others could read or change, as libpq does with .pgpass.
void requireOwnerOnly(const std::filesystem::path& path, const struct stat& info) {
    // Checked in this order, so a directory is reported as not a regular file before its owner or
    // mode is looked at.
    if (!S_ISREG(info.st_mode)) {
        refuse(path, "it is not a regular file");
    }
    if (info.st_uid != ::geteuid()) {
        refuse(path, "it belongs to user id " + std::to_string(info.st_uid) +
                         ", not to the user the program runs as (" + std::to_string(::geteuid()) + ")");
    }
    // Any group or others bit refuses the file, execute included: 0610 is refused just like 0644.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refuse(path, "its permissions " + octal(info.st_mode) +
                         " let the group or others at it; only its owner may read it (chmod 600)");
    }
}

std::string readAll(const std::filesystem::path& path, int descriptor) {
    std::string bytes;
    std::array<char, 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR) {
                continue;
            }
            refuse(path, std::strerror(errno));
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        // Checked after each chunk, so a file of exactly 4096 bytes passes and one of 4097 is
        // refused without reading further.
        if (bytes.size() > kMostBytes) {
            refuse(path, "it is larger than " + std::to_string(kMostBytes) + " bytes");
        }
    }
}

std::string fromEnvironment(const std::string& name, const os::EnvironmentLookup& environment) {
    const std::optional<std::string> value = environment(name.c_str());
    if (!value) {
        throw core::Error(core::errors::PasswordUnavailable,
                          "the environment variable " + name +
                              " named by --password-env is not set; export it in the " +
                              "environment the run starts in (a cron job's or a service's own)");
    }
    // Unset and empty are told apart, so the message says which of the two it was.
    if (value->empty()) {
        throw core::Error(core::errors::PasswordUnavailable,
                          "the environment variable " + name + " named by --password-env is empty");
    }
    return *value;
}

} // namespace

std::string readPasswordFile(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO without a writer must be refused, not waited on.
    os::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) {
        // errno is saved before refuse builds its message, as building it can change errno.
        const int error = errno;
        refuse(path, std::strerror(error));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        refuse(path, std::strerror(errno));
    }
    // Checked on the file opened, so a file swapped in after the check is never read.
    requireOwnerOnly(path, info);
    const std::string bytes = readAll(path, file.get());
    // Everything from the first CR or LF on is dropped, and a file without a line end gives its
    // whole text; an empty first line refuses the file even when later lines hold text.
    const std::string password = bytes.substr(0, bytes.find_first_of("\r\n"));
    if (password.empty()) {
        refuse(path, "its first line is empty");
    }
    return password;
}

std::string connectPassword(const Definition& definition, const std::filesystem::path& definitionFolder,
                            const PasswordOptions& options, const os::EnvironmentLookup& environment) {
    if (!options.file.empty()) {
        return readPasswordFile(options.file);
    }
    if (!options.environmentName.empty()) {
        return fromEnvironment(options.environmentName, environment);
    }
    if (!definition.password.empty()) {
        return definition.password;
    }
    if (!definition.passwordFile.empty()) {
        // A relative PASSWORTDATEI is joined to the definition's folder; an absolute one replaces
        // the folder, as std::filesystem's operator/ does.
        return readPasswordFile(definitionFolder / definition.passwordFile);
    }
    return {};
}

} // namespace korvex::definition
