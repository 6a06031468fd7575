/*
 * Implements the korvex-archive command line. runArchiveTool checks for help and version, finds
 * the command by its exact name in a static table, checks the operand count and calls the command
 * with a Context of both streams and the store options. It maps a UsageError to exit status 2 with
 * the command's help, and any other exception to status 1. Each command opens a
 * LocalArchiveSession, takes what it needs from it and closes it before printing or walking the
 * file system. Commands that only look open through openToLook, so a missing David root is
 * reported instead of being made.
 */
#include "programs/korvex-archive/ArchiveTool.h"

#include "backends/local/ArchiveDatabase.h"
#include "backends/local/ArchiveFile.h"
#include "backends/local/ArchivePath.h"
#include "backends/local/DavidRoot.h"
#include "backends/local/LocalServer.h"
#include "backends/local/StoreError.h"
#include "categories/CategoryCatalogue.h"
#include "core/Error.h"
#include "core/Version.h"
#include "programs/korvex-archive/ItemJson.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace korvex::localstore {

namespace fs = std::filesystem;

namespace {

// Printed to `out` when help is asked for, and to `err` with status 2 when there are no arguments
// at all.
constexpr std::string_view kUsage = R"(Usage: korvex-archive COMMAND [ARGUMENTS]
       korvex-archive --version

Shows and prepares the local archive store: the David server that Korvex keeps on this computer.

Commands:
  init [ROOT]      make ROOT (default: the David root) a David root with its folders CODE, ARCHIVE, TIC
  create ARCHIVE   create a new, empty archive under the David root
  archives         list the archives under the David root; the TIC is marked as the run log
  dump ARCHIVE     print the items of an archive, one JSON object per line
  dump --tic       print the items of the TIC
  categories       print the 32 category names of CODE/DAVID.CAT; "categories set N NAME" names
                   category N, "categories set --from FILE" all 32 from FILE (one name a line)

The David root is $KORVEX_DAVID_ROOT, else $XDG_DATA_HOME/korvex/david, else ~/.local/share/korvex/david.
ARCHIVE is a path as a definition file names it: relative to the David root (ARCHIVE/USER/10030000/a) or
absolute under it; backslashes and Windows drive forms (D:\David\ARCHIVE\USER\a) work too.
The commands archives, dump and categories (without set) only look: they create nothing, and a David root that does not
exist is an error.

"korvex-archive COMMAND --help" shows the help of one command.
)";

// Holds references only and lives for one command call, so the streams and options must outlive
// it.
struct Context {
    std::ostream& out;
    std::ostream& err;
    const StoreOptions& options;
};

// runArchiveTool checks the operand range before `run` is called. `help` is printed for --help,
// for a wrong count and after a UsageError.
struct Command {
    std::string_view name;
    std::string_view help;
    std::size_t minOperands;
    std::size_t maxOperands;
    std::function<void(const std::vector<std::string>& operands, Context& context)> run;
};

// Builds a new LocalServer from the options on each call; each call gives a session of its own.
std::unique_ptr<LocalArchiveSession> openLocal(const Context& context) {
    return LocalServer(context.options).openLocal();
}

// Opening the store makes the default root when it is missing; a command that only looks must not, and an empty
// answer from a root that is not there would read as "no archives".
std::unique_ptr<LocalArchiveSession> openToLook(const Context& context) {
    const DavidRootLocation location = locateDavidRoot(context.options);
    std::error_code error;
    // With an error_code, a root that cannot be examined counts as missing instead of throwing.
    if (!fs::is_directory(location.path, error)) {
        throw storeError("the David root " + location.path.string() + " (" + location.origin +
                         ") does not exist; create it with: korvex-archive init " + location.path.string());
    }
    return openLocal(context);
}

// The name on one line: control characters as in a JSON string (\t, \n, \r, else \uNNNN), and the
// backslash doubled so the escapes stay unambiguous. Names are UTF-8 decoded from Windows-1252, so the
// control characters are C0, DEL and the C1 ones its undefined bytes decode to.
std::string escapeName(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        unsigned code = byte;
        // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        if (byte == 0xC2 && i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xE0) == 0x80) {
            code = static_cast<unsigned char>(name[++i]);
        } else if (byte >= 0x20 && byte != 0x7F) {
            if (byte == '\\') {
                escaped += '\\';
            }
            escaped += name[i];
            continue;
        }
        if (code == '\t') {
            escaped += "\\t";
        } else if (code == '\n') {
            escaped += "\\n";
        } else if (code == '\r') {
            escaped += "\\r";
        } else {
            char text[16];
            std::snprintf(text, sizeof text, "\\u%04X", code);
            escaped += text;
        }
    }
    return escaped;
}

void init(const std::vector<std::string>& operands, Context& context) {
    // A given ROOT is used as written, so a relative one is relative to the current directory. The
    // printed path is whatever createDavidRoot returns.
    const fs::path root = operands.empty() ? locateDavidRoot(context.options).path : fs::path(operands[0]);
    context.out << createDavidRoot(root).string() << '\n';
}

void create(const std::vector<std::string>& operands, Context& context) {
    auto session = openLocal(context);
    const fs::path folder = archiveFolderToCreate(session->root(), operands[0]);
    // symlink_status makes even a dangling link named like the archive file count as an existing
    // archive.
    if (fs::exists(fs::symlink_status(folder / kArchiveFileName))) {
        throw storeError("the archive " + folder.string() + " already exists");
    }
    try {
        fs::create_directories(folder);
    } catch (const fs::filesystem_error& failure) {
        throw storeError("cannot create the archive folder " + folder.string() + ": " + failure.code().message());
    }
    // A false result is reported as an existing archive as well, which also covers a file that
    // appeared after the check above.
    if (!createArchiveFile(folder / kArchiveFileName)) {
        throw storeError("the archive " + folder.string() + " already exists");
    }
    session->close();
    context.out << folder.string() << '\n';
}

void archives(const std::vector<std::string>&, Context& context) {
    auto session = openToLook(context);
    // The root is copied out because the session is closed before the walk.
    const fs::path root = session->root();
    session->close();
    std::vector<std::string> found;
    std::error_code error;
    // The walk stops at the first error, which is thrown below. Each plain directory holding a
    // regular archive file is listed, and archives nested inside other archives are found as well.
    // Links to directories are not listed.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error) &&
            fs::is_regular_file(fs::symlink_status(it->path() / kArchiveFileName))) {
            found.push_back(fs::relative(it->path(), root).generic_string());
        }
    }
    if (error) {
        throw storeError("cannot list the archives under " + root.string() + ": " + error.message());
    }
    // Sorting gives a fixed order. Paths use forward slashes, so the TIC entry can be matched
    // against kTicFolder.
    std::sort(found.begin(), found.end());
    for (const auto& archive : found) {
        context.out << archive << (archive == kTicFolder ? "  (TIC: run log)" : "") << '\n';
    }
}

// Items are read in bounded batches, each in a session of its own, and printed between them: a reader
// whose output waits (`dump | less`) then holds no view of the archive, which would keep the log of a
// writer meanwhile from being copied into the archive file.
constexpr std::size_t kDumpBatch = 1000;

void dump(const std::vector<std::string>& operands, Context& context) {
    // Both sessions open the same database read-only: the TIC for "--tic", else the named archive.
    const auto open = [&operands](LocalArchiveSession& session) {
        return operands[0] == "--tic" ? session.ticDatabase(OpenMode::ReadOnly)
                                      : session.database(operands[0], OpenMode::ReadOnly);
    };
    std::vector<std::int64_t> ids;
    {
        auto session = openToLook(context);
        const auto snapshot = open(*session)->snapshot();
        // Only the first `count` ids of the snapshot belong to it.
        ids.assign(snapshot.ids->begin(), snapshot.ids->begin() + static_cast<std::ptrdiff_t>(snapshot.count));
        session->close();
    }
    // With 2500 ids the batches cover 0 to 999, 1000 to 1999 and 2000 to 2499, each in a fresh
    // session.
    for (std::size_t start = 0; start < ids.size(); start += kDumpBatch) {
        std::string batch;
        {
            auto session = openToLook(context);
            const auto database = open(*session);
            for (std::size_t i = start; i < std::min(ids.size(), start + kDumpBatch); ++i) {
                // An item deleted since the list was read is left out.
                if (const auto record = database->fetch(ids[i])) {
                    // The index is the item's position in the snapshot, so deleted items leave
                    // gaps in the numbers.
                    batch += itemJson(static_cast<std::int64_t>(i), *record);
                    batch += '\n';
                }
            }
            session->close();
        }
        // Printed only after the session is closed, so a blocked reader holds no session.
        context.out << batch << std::flush;
    }
}

// Operands a command cannot take: said with the command's help, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::size_t categoryNumber(const std::string& text) {
    std::size_t number = 0;
    // from_chars rejects a sign or a leading space, and the end check rejects trailing text. So
    // "3x", "0" and "33" are usage errors, and "7" gives 7.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > categories::kCategoryCount) {
        throw UsageError("the category number must be 1 to 32, not \"" + text + "\"");
    }
    return number;
}

// One name a line, for categories 1, 2, ...; a file of more than 32 lines is no catalogue.
categories::CategoryNames namesFromFile(const std::string& path) {
    // Read in binary so that no line-end translation takes place; a trailing CR is removed below,
    // which accepts CRLF files too.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw storeError("cannot read " + path);
    }
    categories::CategoryNames names;
    std::size_t k = 0;
    for (std::string line; std::getline(in, line); ++k) {
        if (k >= names.size()) {
            throw storeError(path + " holds more than 32 lines; one name a line for the 32 categories");
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        names[k] = std::move(line);
    }
    return names;
}

// Besides listing, only "set" with exactly three operands is accepted. "set N NAME" reads the
// current catalogue and replaces one name, while "--from" replaces all of them.
void categories(const std::vector<std::string>& operands, Context& context) {
    // As every use of the catalogue does: log on for the root, log off, then read or write the file.
    auto session = openToLook(context);
    // The root is taken before the session closes, and the catalogue file is used only after it.
    const std::string root = session->davidRoot();
    session->close();
    const auto file = categories::catalogueFilePath(root);
    if (operands.empty()) {
        const auto catalogue = categories::readCategoryCatalogue(file);
        for (std::size_t k = 0; k < catalogue.names.size(); ++k) {
            context.out << k + 1 << '\t' << escapeName(catalogue.names[k]) << '\n';
        }
        return;
    }
    if (operands[0] != "set" || operands.size() != 3) {
        throw UsageError("say categories set N NAME, or categories set --from FILE");
    }
    categories::CategoryNames names;
    if (operands[1] == "--from") {
        names = namesFromFile(operands[2]);
    } else {
        names = categories::readCategoryCatalogue(file).names;
        names[categoryNumber(operands[1]) - 1] = operands[2];
    }
    // The window's editor writes through the same checks: every name first, then the whole file at once.
    categories::writeCategoryCatalogue(file, names);
}

// Built once on first use. Each entry gives the name, help, minimum and maximum operand counts and
// handler.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"init", R"(Usage: korvex-archive init [ROOT]

Makes ROOT a David root: creates it and its folders CODE, ARCHIVE and TIC where they are missing and keeps
whatever is already there. Without ROOT, the David root the program uses. Prints the root.
)",
         0, 1, init},
        {"create", R"(Usage: korvex-archive create ARCHIVE

Creates a new, empty archive: the folder ARCHIVE under the David root (with the folders above it) and the
archive database in it. ARCHIVE is relative to the David root or absolute under it. Prints the folder.
)",
         1, 1, create},
        {"archives", R"(Usage: korvex-archive archives

Lists the archives under the David root, one per line, as paths relative to the root. The TIC, where
the runs write their log items, is listed once it holds an archive, marked (TIC: run log).
)",
         0, 0, archives},
        {"dump", R"(Usage: korvex-archive dump ARCHIVE
       korvex-archive dump --tic

Prints the items of an archive (or of the TIC) in index order, one JSON object per line, with the keys
index, Subject, DisplayName, the 23 address properties, PreferredType, Category and PlainText, then
RecordKey where a transfer with a key column set one. A value never set is null, text a string, a number a number, a date an ISO 8601 string. Nothing is written.
)",
         1, 1, dump},
        {"categories", R"(Usage: korvex-archive categories
       korvex-archive categories set N NAME
       korvex-archive categories set --from FILE

Prints the 32 category names of the David root's CODE/DAVID.CAT, one per line as number, tab, name.
A missing catalogue gives 32 empty names. So that every name stays on its line, control characters are
written as in a JSON string (\t, \n, \r, else \uNNNN, for example \u0001 or \u0085) and a backslash
is doubled (\\).

"set N NAME" names category N (1 to 32); "set --from FILE" takes the 32 names from FILE, one a line
(fewer lines leave the rest empty). Every name is checked before the catalogue is replaced at once.
)",
         0, 3, categories},
    };
    return table;
}

// Matches anywhere among the operands, so "categories set 1 -h" shows help rather than naming
// category 1 "-h".
bool asksForHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

} // namespace

int runArchiveTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const StoreOptions& options) {
    if (args.empty()) {
        err << kUsage;
        return 2;
    }
    // Only the first argument is checked here; "help" is a word accepted only in this position.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << kUsage;
        return 0;
    }
    // Only alone: "--version x" goes on to the command lookup and is an unknown command.
    if ((args[0] == "--version" || args[0] == "-V") && args.size() == 1) {
        out << "korvex-archive " << core::kVersion << '\n';
        return 0;
    }
    const auto& table = commands();
    const auto command = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == args[0]; });
    if (command == table.end()) {
        err << "korvex-archive: unknown command \"" << args[0] << "\"; see korvex-archive --help\n";
        return 2;
    }
    const std::vector<std::string> operands(args.begin() + 1, args.end());
    if (asksForHelp(operands)) {
        out << command->help;
        return 0;
    }
    // For example, "dump" with no operand or "archives x" is refused before any session is opened.
    if (operands.size() < command->minOperands || operands.size() > command->maxOperands) {
        err << "korvex-archive " << command->name << ": wrong number of arguments\n\n" << command->help;
        return 2;
    }
    Context context{out, err, options};
    try {
        command->run(operands, context);
        return 0;
    } catch (const UsageError& error) {
        err << "korvex-archive " << command->name << ": " << error.what() << "\n\n" << command->help;
        return 2;
    } catch (const core::Error& error) {
        // A core::Error prints its detail, not its what() text.
        err << "korvex-archive " << command->name << ": " << error.detail() << '\n';
    } catch (const std::exception& error) {
        err << "korvex-archive " << command->name << ": " << error.what() << '\n';
    }
    return 1;
}

} // namespace korvex::localstore
