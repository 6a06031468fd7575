#pragma once

#include "definition/Definition.h"

#include <string>
#include <vector>

namespace korvex::windowrules {

// One row of the category rules dialog: what its boxes hold and which of them are shown. The check
// box (the category) is always shown.
struct CategoryRuleRow {
    bool active = false;
    std::string column;
    std::string type;
    std::string value; // the value box, for "String" and "Integer"
    std::string truth; // the truth-value box, for "Boolean"
    bool partString = false;

    bool columnShown = false;
    bool typeShown = false;
    bool valueShown = false;
    bool truthShown = false;
    bool partStringShown = false;
};

// The rows of the category rules dialog and how they react to the user, without widgets: one row per
// category of the catalogue. The dialog shows what the rows hold after each event.
class CategoryRuleRows {
public:
    explicit CategoryRuleRows(int count);

    int count() const { return static_cast<int>(m_rows.size()); }
    const CategoryRuleRow& row(int k) const { return m_rows.at(static_cast<std::size_t>(k)); }

    // Fills the rows from the rule table up to its first rule without an active member. A stored rule
    // beyond the last row throws core::Error (errors::MissingControl) once the rows that exist are
    // filled. A restored rule that is not active shows only its category; its texts are kept.
    void restore(const definition::CategoryRules& rules);

    void setActive(int k, bool active);
    void typeColumn(int k, const std::string& column);   // typed into the column box
    void chooseColumn(int k, const std::string& column); // chosen from the column list
    void chooseType(int k, const std::string& type);     // chosen from the type list
    void typeType(int k, const std::string& type);       // typed: no box changes
    void setValue(int k, const std::string& value) { at(k).value = value; }
    void setTruth(int k, const std::string& truth) { at(k).truth = truth; }
    void setPartString(int k, bool partString) { at(k).partString = partString; }

    void all();  // every row active
    void none(); // every row inactive, and cleared

    // The rule table OK stores: rules 1 to count() from the rows, every later rule empty.
    definition::CategoryRules rules() const;

private:
    CategoryRuleRow& at(int k) { return m_rows.at(static_cast<std::size_t>(k)); }
    void restoreRow(int k, const definition::CategoryRule& rule);

    std::vector<CategoryRuleRow> m_rows;
};

} // namespace korvex::windowrules
