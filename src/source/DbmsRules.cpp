/*
 * Matches a connection's DBMS name or version text against the rule table.
 */
#include "source/DbmsRules.h"

namespace korvex::source {

const RuleRow& identifyDbms(std::string_view dbmsName, std::string_view dbmsVersion, std::string_view dsn) {
    for (const RuleRow& row : kRuleRows) {
        if (!row.identification.empty() && (row.identification == dbmsName || row.identification == dbmsVersion)) {
            return row;
        }
    }
    // Index 20 is rule 21, index 19 rule 20.
    return dsn == kDedazudDsn ? kRuleRows[20] : kRuleRows[19];
}

} // namespace korvex::source
