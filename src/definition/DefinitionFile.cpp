/*
 * Turns a Definition into the bytes of a definition file and applies such bytes back onto a
 * Definition. Writing goes through LineWriter, which encodes each key=value line in Windows-1252
 * and ends it with CRLF; saveDefinitionFile then picks the file mode and writes atomically.
 * Reading first turns the bytes into UTF-8 text (definitionText), splits that text into lines and
 * hands each line to a DefinitionReader, which sets the named member and collects warnings for the
 * values it ignores. The reader keeps a running rule position, so category lines must come in
 * groups, each closed by its PARTSTRING line.
 */
#include "definition/DefinitionFile.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/Utf8.h"
#include "encoding/Windows1252.h"
#include "os/AtomicFile.h"
#include "os/ReadFile.h"

#include <array>
#include <charconv>
#include <fstream>

namespace korvex::definition {

namespace {

constexpr std::string_view kPasswordKey = "PASSWORT";
constexpr std::string_view kPasswordFileKey = "PASSWORTDATEI";
constexpr std::string_view kPartStringSuffix = "PARTSTRING";
constexpr std::string_view kKeyColumnKey = "SCHLUESSEL";
constexpr std::string_view kRemoveKey = "ENTFERNEN";
constexpr std::string_view kRemovalLimitKey = "ENTFERNENGRENZE";
constexpr std::string_view kJournalKey = "JOURNAL";

// The members of a category rule, in the order their lines are written; the last one ends the rule.
struct RuleMember {
    std::string_view suffix;
    std::string CategoryRule::*member;
};

// Order matters twice: writeDefinition writes the five lines of a rule in this order, and the
// reader moves to the next rule only after the PARTSTRING line, so that member must stay last.
constexpr std::array<RuleMember, 5> kRuleMembers = {{
    {"", &CategoryRule::active},
    {"FIELDNAME", &CategoryRule::fieldName},
    {"FIELDTYP", &CategoryRule::fieldType},
    {"FIELDDATA", &CategoryRule::fieldData},
    {kPartStringSuffix, &CategoryRule::partString},
}};

// Collects the encoded lines in one string; take() hands the collected bytes over by moving them.
class LineWriter {
public:
    void line(std::string_view key, std::string_view value) {
        // A CR or LF inside a value would end the line early on reading, and the rest would be
        // read back as a separate key.
        if (value.find_first_of("\r\n") != std::string_view::npos) {
            throw core::Error(core::errors::InvalidProcedureCall,
                              std::string(key) + ": a value cannot hold a line break in a definition file");
        }
        // The Windows-1252 encoder throws core::Error for a character it cannot hold; the catch
        // puts the key in front, so the message says which line failed.
        try {
            encoding::appendCp1252(m_bytes, key);
            m_bytes += '=';
            encoding::appendCp1252(m_bytes, value);
        } catch (const core::Error& error) {
            // For the password the encoder's detail is replaced by a fixed text, so nothing of the
            // value is passed on.
            if (key == kPasswordKey) {
                throw core::Error(error.number(),
                                  std::string(key) +
                                      ": the password holds a character that cannot be written in Windows-1252");
            }
            throw core::Error(error.number(), std::string(key) + ": " + error.detail());
        }
        m_bytes += "\r\n";
    }
    std::string take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

// Splits "key=value" at the first "="; a line without one is all key.
std::pair<std::string_view, std::string_view> splitLine(std::string_view line) {
    // Only the first '=' splits, so a value may itself hold '=': "SQL=a=b" gives the key "SQL" and
    // the value "a=b".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return {line, {}};
    }
    return {line.substr(0, equals), line.substr(equals + 1)};
}

// The rule member a key names when it is one of the 160 category keys: "CATEGORIE", n from 1 to 32
// without leading zeros, then one of the suffixes.
std::string CategoryRule::*categoryMember(std::string_view key) {
    constexpr std::string_view prefix = "CATEGORIE";
    if (!key.starts_with(prefix)) {
        return nullptr;
    }
    key.remove_prefix(prefix.size());
    std::size_t digits = 0;
    // At most two digits are taken, so "CATEGORIE100" reads n = 10 with the suffix "0", which
    // matches no member.
    while (digits < key.size() && digits < 2 && key[digits] >= '0' && key[digits] <= '9') {
        ++digits;
    }
    // A leading zero refuses "CATEGORIE07" and also "CATEGORIE0".
    if (digits == 0 || key[0] == '0') {
        return nullptr;
    }
    int n = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        n = n * 10 + (key[i] - '0');
    }
    // n is only range-checked and never returned; the rule a value lands in is chosen by the
    // reader's running position.
    if (n > static_cast<int>(kCategoryRuleCount)) {
        return nullptr;
    }
    const std::string_view suffix = key.substr(digits);
    // The empty suffix matches the bare "CATEGORIEn" key, which sets `active`.
    for (const auto& rule : kRuleMembers) {
        if (rule.suffix == suffix) {
            return rule.member;
        }
    }
    return nullptr;
}

// 0666 less the process's umask, as a program that creates the file with open() gets. Read, not set
// and set back: umask() cannot be asked without changing it for every thread meanwhile.
std::filesystem::perms usualFileMode() {
    // If the file cannot be read or has no Umask line, the mask stays 022. Example: a Umask line
    // of 0027 gives 0666 & ~027 = 0640.
    std::ifstream status("/proc/self/status");
    std::string line;
    unsigned mask = 022;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // substr(6) skips "Umask:"; stoul in base 8 skips the whitespace before the digits.
            mask = static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
            break;
        }
    }
    return static_cast<std::filesystem::perms>(0666U & ~mask);
}

// The file's text as UTF-8: see applyDefinition for how its encoding is told.
std::string definitionText(std::string_view bytes) {
    // A byte-order mark decides on its own: the rest is taken as UTF-8 without being checked.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(byteOrderMark)) {
        return std::string(bytes.substr(byteOrderMark.size()));
    }
    bool multiByte = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        // ASCII bytes are the same in both encodings and say nothing about which one the file
        // uses.
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const encoding::Utf8Char c = encoding::decodeUtf8(bytes, pos);
        // One invalid sequence means Windows-1252; for example "Müller" in Windows-1252 holds the
        // lone byte 0xFC, which cannot start a UTF-8 sequence.
        if (!c.valid) {
            return encoding::cp1252ToUtf8(bytes);
        }
        multiByte = true;
        pos += c.length;
    }
    // A file of ASCII bytes only also goes through cp1252ToUtf8; multiByte becomes true only after
    // a valid sequence that starts at a byte of 0x80 or more.
    return multiByte ? std::string(bytes) : encoding::cp1252ToUtf8(bytes);
}

// Applies lines one at a time to the Definition it refers to; it keeps references to the target
// and the link check, so both must outlive it.
class DefinitionReader {
public:
    DefinitionReader(Definition& target, const LinkCheck& knownLink) : m_target(target), m_knownLink(knownLink) {}

    std::vector<DefinitionWarning> takeWarnings() { return std::move(m_warnings); }

    void apply(std::string_view line) {
        // m_line counts every line, blank ones too, so warnings carry the file's own line numbers.
        ++m_line;
        const std::size_t warned = m_warnings.size();
        const auto [key, value] = splitLine(line);
        applyKey(key, value);
        // Only the warnings added by this line get its number; earlier ones keep theirs.
        for (std::size_t i = warned; i < m_warnings.size(); ++i) {
            m_warnings[i].line = m_line;
        }
        // The position follows the PARTSTRING lines, whatever their number says.
        if (key.ends_with(kPartStringSuffix)) {
            ++m_rulePosition;
        }
    }

private:
    // Keys are compared exactly, letter case included. A key that matches none of these, including
    // a category key after 32 PARTSTRING lines, changes nothing and adds no warning.
    void applyKey(std::string_view key, std::string_view value) {
        if (key == "DSN") {
            m_target.dsn = value;
        } else if (key == "USER") {
            m_target.user = value;
        } else if (key == kPasswordKey) {
            m_target.password = value;
        } else if (key == "TABELLE") {
            m_target.table = value;
        } else if (key == "TABVERKN") {
            m_target.links.emplace_back(value);
            // An empty LinkCheck means no check. A failed check only adds a warning; the entry has
            // already been appended.
            if (m_knownLink && !m_knownLink(value)) {
                m_warnings.push_back({std::string(key), std::string(value), core::TextKey::AllowedFieldName});
            }
        } else if (key == "SQL") {
            m_target.sql = value;
        } else if (key == "TAS") {
            m_target.archive = value;
        } else if (key == "PreferredType") {
            applyPreferredType(key, value);
        } else if (key == "OPTION") {
            applyOption(key, value);
        } else if (key == "PROTOKOLL") {
            if (value == "1" || value == "0") {
                m_target.writeLog = value == "1";
            } else {
                ignored(key, value, core::TextKey::AllowedZeroOrOne);
            }
        } else if (auto member = categoryMember(key); member && m_rulePosition < kCategoryRuleCount) {
            // The value goes to the rule at the running position, whatever number the key carries:
            // a first rule group written as CATEGORIE5... fills the first rule.
            m_target.categoryRules[m_rulePosition].*member = value;
        } else if (key == kPasswordFileKey) {
            m_target.passwordFile = value;
        } else if (key == kKeyColumnKey) {
            m_target.keyColumn = value;
        } else if (key == kRemoveKey) {
            if (value == "1" || value == "0") {
                m_target.removeMissing = value == "1";
            } else {
                ignored(key, value, core::TextKey::AllowedZeroOrOne);
            }
        } else if (key == kRemovalLimitKey) {
            applyWholeNumber(key, value, m_target.removalLimitPercent);
        } else if (key == kJournalKey) {
            applyWholeNumber(key, value, m_target.journalRuns);
        }
    }

    // A whole number from 0 to 100.
    void applyWholeNumber(std::string_view key, std::string_view value, int& target) {
        int number = 0;
        // from_chars takes no leading space or '+', and the end check refuses trailing text: "50"
        // is taken, while "50 ", "+50", "-1" and "101" are warned about and the old value stays.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error == std::errc() && end == value.data() + value.size() && number >= 0 && number <= 100) {
            target = number;
        } else {
            ignored(key, value, core::TextKey::AllowedWholeNumberTo100);
        }
    }

    void applyPreferredType(std::string_view key, std::string_view value) {
        // Only a single digit from 0 to 5 is taken, and only when preferredAddressText knows its
        // code; the member holds the text, not the number.
        if (value.size() == 1 && value[0] >= '0' && value[0] <= '5') {
            if (auto text = preferredAddressText(value[0] - '0')) {
                m_target.preferredAddress = *text;
                return;
            }
        }
        ignored(key, value, core::TextKey::AllowedPreferredType);
    }

    void applyOption(std::string_view key, std::string_view value) {
        // These values are the TransferMode numbers, which writeDefinition writes back by casting
        // the enum.
        if (value == "1") {
            m_target.transferMode = TransferMode::DeleteExisting;
        } else if (value == "2") {
            m_target.transferMode = TransferMode::UpdateKeep;
        } else if (value == "3") {
            m_target.transferMode = TransferMode::UpdateClear;
        } else {
            ignored(key, value, core::TextKey::AllowedTransferMode);
        }
    }

    // A hand-edited value that is almost right ("1 ") would otherwise change the run unnoticed.
    void ignored(std::string_view key, std::string_view value, core::TextKey allowed) {
        m_warnings.push_back({std::string(key), std::string(value), allowed});
    }

    Definition& m_target;
    const LinkCheck& m_knownLink;
    std::size_t m_line = 0;
    // Index of the rule the next category line fills; once it reaches 32, further category lines
    // are dropped.
    std::size_t m_rulePosition = 0;
    std::vector<DefinitionWarning> m_warnings;
};

} // namespace

// All 32 rules are written, empty ones included; PreferredType is left out when the box text has
// no code, and OPTION when no mode is set.
std::string writeDefinition(const Definition& definition) {
    LineWriter out;
    out.line("DSN", definition.dsn);
    out.line("USER", definition.user);
    out.line(kPasswordKey, definition.password);
    out.line("TABELLE", definition.table);
    for (const auto& link : definition.links) {
        out.line("TABVERKN", link);
    }
    out.line("SQL", definition.sql);
    out.line("TAS", definition.archive);
    if (auto code = preferredAddressCode(definition.preferredAddress)) {
        out.line("PreferredType", std::to_string(*code));
    }
    if (definition.transferMode) {
        out.line("OPTION", std::to_string(static_cast<int>(*definition.transferMode)));
    }
    for (std::size_t n = 0; n < kCategoryRuleCount; ++n) {
        // The key counts rules from 1, so rule index n is written as "CATEGORIE" followed by n +
        // 1.
        const std::string prefix = "CATEGORIE" + std::to_string(n + 1);
        for (const auto& rule : kRuleMembers) {
            out.line(prefix + std::string(rule.suffix), definition.categoryRules[n].*(rule.member));
        }
    }
    out.line("PROTOKOLL", definition.writeLog ? "1" : "0");
    // Only when set, so that a definition without one is written as earlier versions wrote it.
    if (!definition.passwordFile.empty()) {
        out.line(kPasswordFileKey, definition.passwordFile);
    }
    if (!definition.keyColumn.empty()) {
        out.line(kKeyColumnKey, definition.keyColumn);
    }
    if (definition.removeMissing) {
        out.line(kRemoveKey, "1");
    }
    // These keys are written only when they differ from their defaults, so a file without them
    // reads back as the defaults.
    if (definition.removalLimitPercent != kDefaultRemovalLimitPercent) {
        out.line(kRemovalLimitKey, std::to_string(definition.removalLimitPercent));
    }
    if (definition.journalRuns != kDefaultJournalRuns) {
        out.line(kJournalKey, std::to_string(definition.journalRuns));
    }
    return out.take();
}

bool saveDefinitionFile(const std::filesystem::path& path, const Definition& definition) {
    namespace fs = std::filesystem;
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    std::error_code ec;
    const fs::file_status existing = fs::status(path, ec);
    // A failed status, for a missing path or for any other reason, counts as a new file.
    const bool exists = !ec && fs::exists(existing);
    fs::perms mode = exists ? existing.permissions() & fs::perms::mask : usualFileMode();
    bool narrowed = false;
    // Example: a file saved over with 0644 and a password gets 0600, and the call returns true; a
    // new file under umask 022 also gets 0600 but returns false, as no earlier permissions
    // existed.
    if (!definition.password.empty() && (mode & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
        narrowed = exists;
        mode = ownerOnly;
    }
    os::writeFileAtomically(path, writeDefinition(definition), mode);
    return narrowed;
}

std::vector<DefinitionWarning> applyDefinition(std::string_view fileBytes, Definition& target,
                                               const LinkCheck& knownLink) {
    // The converted text lives in this local string, so the views cut from it stay valid for the
    // whole loop.
    const std::string text = definitionText(fileBytes);
    const std::string_view all = text;
    DefinitionReader reader(target, knownLink);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = start;
        while (end < all.size() && all[end] != '\r' && all[end] != '\n') {
            ++end;
        }
        reader.apply(all.substr(start, end - start));
        // A CRLF is skipped as one line end and adds no blank line; a lone CR or LF ends the line
        // by itself, and text that ends in a line end yields no extra empty line.
        start = end + 1;
        if (end + 1 < all.size() && all[end] == '\r' && all[end + 1] == '\n') {
            ++start;
        }
    }
    return reader.takeWarnings();
}

std::vector<DefinitionWarning> loadDefinitionFile(const std::filesystem::path& path, Definition& target,
                                                  const LinkCheck& knownLink) {
    return applyDefinition(os::readWholeFile(path), target, knownLink);
}

// Members not reset here, such as the data source, user, password, SQL, archive, transfer mode and
// category rules, keep their current values unless the file names them.
void clearForLoad(Definition& definition) {
    definition.table.clear();
    definition.links.clear();
    definition.passwordFile.clear();
    definition.keyColumn.clear();
    definition.removeMissing = false;
    definition.removalLimitPercent = kDefaultRemovalLimitPercent;
    definition.journalRuns = kDefaultJournalRuns;
}

std::string journalName(const std::filesystem::path& definitionFile) {
    // An empty path stays empty instead of resolving to the working folder.
    if (definitionFile.empty()) {
        return {};
    }
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists; on error the fallback
    // only makes the path absolute and resolves "." and ".." as text, so links stay as written.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(definitionFile, error);
    return error ? std::filesystem::absolute(definitionFile).lexically_normal().string() : resolved.string();
}

std::string warningText(const DefinitionWarning& warning, std::string_view language) {
    const std::string where = warning.line > 0 ? core::formatText(core::text(core::TextKey::DefinitionLine, language),
                                                                  {std::to_string(warning.line)})
                                               : "";
    return where + core::formatText(core::text(core::TextKey::DefinitionValueIgnored, language),
                                    {warning.key, warning.value, text(warning.allowed, language)});
}

} // namespace korvex::definition
