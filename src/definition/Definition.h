#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::definition {

// What happens to the items already in the destination archive.
enum class TransferMode {
    DeleteExisting = 1, // empty the archive once, then every record becomes a new item
    UpdateKeep = 2,     // update matching items, fields without a value keep what they held
    UpdateClear = 3,    // update matching items, fields without a value are cleared
};

// One category rule: five texts, all empty until set. An empty `active` ends the rule list.
struct CategoryRule {
    std::string active;     // "1", "0" or empty
    std::string fieldName;  // column tested; empty: the rule always matches
    std::string fieldType;  // "String", "Integer" or "Boolean"; a "Boolean" rule compares truth values
    std::string fieldData;  // value compared with
    std::string partString; // "1": containment, letter case ignored

    bool operator==(const CategoryRule&) const = default;
};

constexpr std::size_t kCategoryRuleCount = 32;
using CategoryRules = std::array<CategoryRule, kCategoryRuleCount>;

// The preferred-address texts in list order, with the codes the file and the item use.
struct PreferredAddress {
    std::string_view text;
    int code;
};

inline constexpr std::array<PreferredAddress, 6> kPreferredAddresses = {{
    {"Fax", 0},
    {"2.Fax", 1},
    {"eMail", 2},
    {"2.eMail", 5},
    {"VoiceBox", 3},
    {"SMS/Pager", 4},
}};

std::optional<int> preferredAddressCode(std::string_view text);
std::optional<std::string_view> preferredAddressText(int code);

inline constexpr int kDefaultRemovalLimitPercent = 10;
inline constexpr int kDefaultJournalRuns = 5;

// The whole set-up of one transfer. The window shows it; the definition file stores it.
struct Definition {
    std::string dsn;
    std::string user;
    std::string password;
    std::string table;
    std::vector<std::string> links; // link entries, in list order
    std::string sql;
    std::string archive;                                                 // destination archive path (TAS)
    std::string preferredAddress = "Fax";                                // the text of the preferred-address box
    std::optional<TransferMode> transferMode = TransferMode::UpdateKeep; // none set: nullopt
    CategoryRules categoryRules{};
    bool writeLog = false;
    // A file only its owner may read that holds the password, for a definition that keeps none itself
    // (PASSWORTDATEI); a relative path starts at the definition file's folder.
    std::string passwordFile;
    // The column whose value tells which item a record is (SCHLUESSEL); empty: an item is found by its
    // display name.
    std::string keyColumn;
    // After a complete read of the source, deletes the items this definition wrote whose key the source
    // no longer holds (ENTFERNEN); needs a key column.
    bool removeMissing = false;
    // The most a removal may delete, in percent of the items this definition wrote (ENTFERNENGRENZE).
    int removalLimitPercent = kDefaultRemovalLimitPercent;
    // How many runs into the archive the journal keeps for undoing (JOURNAL); 0 keeps none.
    int journalRuns = kDefaultJournalRuns;

    bool operator==(const Definition&) const = default;
};

} // namespace korvex::definition
