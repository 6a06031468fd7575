#pragma once

#include "core/Texts.h"
#include "definition/Definition.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::definition {

// The bytes of a definition file for `definition`: key=value lines in their fixed order,
// Windows-1252, every line ended by CRLF, always 160 category lines.
//
// Throws core::Error (errors::InvalidProcedureCall) naming the line when a value holds a character
// Windows-1252 cannot hold or a line break (which would split the line and change what is read
// back). The detail never shows the password itself.
std::string writeDefinition(const Definition& definition);

// Writes the definition file atomically. A file saved over keeps its permissions and group (a
// definition shared with a group stays shared); a new one gets the usual ones (0666 less the umask).
// A definition that holds its password in clear is readable by its owner only (0600), whatever the
// file had. Returns true when that narrowed the permissions of the file saved over, for telling the user.
// Throws core::Error; the old file is then untouched.
bool saveDefinitionFile(const std::filesystem::path& path, const Definition& definition);

// A value of OPTION, PROTOKOLL or PreferredType that the reader ignored, or a link to a field that
// does not exist.
struct DefinitionWarning {
    std::string key;
    std::string value;     // as the file holds it
    core::TextKey allowed; // the values the key takes
    std::size_t line = 0;  // in the file, from 1; 0: not from a file

    bool operator==(const DefinitionWarning&) const = default;
};

// The warning as one line in `language`, for example
//   line 12: OPTION: the value "1 " is not 1, 2 or 3 and is ignored
std::string warningText(const DefinitionWarning& warning, std::string_view language);

// Whether a TABVERKN entry links a field that exists (in either language's spelling); the linking
// library knows how an entry names its field.
using LinkCheck = std::function<bool(std::string_view entry)>;

// Applies the lines of a definition file on top of `target`: members the file does not name keep
// their values, every TABVERKN line appends a link entry, repeated keys take effect each time,
// unknown keys are ignored. Every line counts, however long the file. Never fails: lines end at CRLF,
// LF or a lone CR. The file is Windows-1252, as Korvex writes it, unless it starts with a UTF-8
// byte-order mark or is valid UTF-8 with at least one multi-byte sequence (any editor's default
// today; German text in Windows-1252 practically never forms one): then it is read as UTF-8.
//
// OPTION, PROTOKOLL and PreferredType take a value only when it matches exactly ("1 " is not "1").
// Returns one warning for every value of theirs that is ignored and, given `knownLink`, for every
// TABVERKN entry whose field does not exist, in file order.
std::vector<DefinitionWarning> applyDefinition(std::string_view fileBytes, Definition& target,
                                               const LinkCheck& knownLink = {});

// Reads the file at `path` and applies it; returns the warnings of applyDefinition. Throws
// core::Error (errors::FileNotFound or errors::FileAccess, with the path and the reason) when it
// cannot be read or is not a regular file; `target` is then unchanged.
std::vector<DefinitionWarning> loadDefinitionFile(const std::filesystem::path& path, Definition& target,
                                                  const LinkCheck& knownLink = {});

// What loading through the menu resets before it applies a file: the table list and the link list
// are emptied, and the password file, the key column and the removal settings forgotten, so these come
// only from the file.
void clearForLoad(Definition& definition);

// The definition file as a run's journal names it, so that an undo finds the runs of the file however
// its path was spelled: absolute, with links, "." and ".." resolved. Empty for an unsaved definition.
std::string journalName(const std::filesystem::path& definitionFile);

} // namespace korvex::definition
