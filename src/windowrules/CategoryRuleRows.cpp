/*
 * Keeps the category rule rows as plain data, changing their texts and visibility flags the way
 * the dialog's boxes react. restore fills rows from a stored rule table by calling setActive,
 * typeColumn and then the type's own visibility, in that order. User events go through the same
 * setters. rules() turns the rows back into a table.
 */
#include "windowrules/CategoryRuleRows.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

namespace korvex::windowrules {

namespace {

constexpr const char* kString = "String";
constexpr const char* kInteger = "Integer";
constexpr const char* kBoolean = "Boolean";

} // namespace

// A negative count gives no rows.
CategoryRuleRows::CategoryRuleRows(int count) : m_rows(static_cast<std::size_t>(std::max(count, 0))) {}

void CategoryRuleRows::restore(const definition::CategoryRules& rules) {
    for (std::size_t k = 0; k < rules.size(); ++k) {
        const definition::CategoryRule& rule = rules[k];
        // An empty active member ends the table: later rules are not read, even if set.
        if (rule.active.empty()) {
            return;
        }
        if (k >= m_rows.size()) {
            // Rows before k are already restored when this throws.
            throw core::Error(core::errors::MissingControl, "rule " + std::to_string(k + 1) +
                                                                " is set, but the catalogue has only " +
                                                                std::to_string(m_rows.size()) + " categories");
        }
        restoreRow(static_cast<int>(k), rule);
    }
}

void CategoryRuleRows::restoreRow(int k, const definition::CategoryRule& rule) {
    // setActive returns early for a row that is already inactive, so an inactive rule's texts are
    // not cleared here. They are set below and only hidden at the end.
    setActive(k, rule.active == "1");
    typeColumn(k, rule.fieldName);
    CategoryRuleRow& row = at(k);
    row.type = rule.fieldType;
    // A type other than these three leaves the flags as typeColumn set them: the type and truth
    // boxes are shown when a column name exists.
    if (rule.fieldType == kBoolean) {
        row.valueShown = false;
        row.truthShown = true;
        row.truth = rule.fieldData;
    } else if (rule.fieldType == kString || rule.fieldType == kInteger) {
        row.valueShown = true;
        row.value = rule.fieldData;
        row.truthShown = false;
        row.partStringShown = rule.fieldType == kString;
        row.partString = rule.fieldType == kString && rule.partString == "1";
    }
    if (!row.active) {
        // An inactive rule keeps its texts for OK but shows only its category.
        row.columnShown = row.typeShown = row.valueShown = row.truthShown = row.partStringShown = false;
    }
}

void CategoryRuleRows::setActive(int k, bool active) {
    CategoryRuleRow& row = at(k);
    // Nothing changes for an unchanged state, so all() keeps the flags of rows that are already
    // active.
    if (row.active == active) {
        return;
    }
    row.active = active;
    if (active) {
        row.columnShown = true;
        return;
    }
    // partString is not cleared.
    row.column.clear();
    row.type.clear();
    row.truth.clear();
    row.value.clear();
    row.columnShown = row.typeShown = row.truthShown = row.valueShown = row.partStringShown = false;
}

void CategoryRuleRows::typeColumn(int k, const std::string& column) {
    CategoryRuleRow& row = at(k);
    row.column = column;
    // Typing a column shows the truth box along with the type box, whatever the type.
    if (!column.empty()) {
        row.typeShown = true;
        row.truthShown = true;
        return;
    }
    row.typeShown = false;
    row.truthShown = false;
    row.value.clear();
    row.valueShown = false;
}

void CategoryRuleRows::chooseColumn(int k, const std::string& column) {
    CategoryRuleRow& row = at(k);
    row.column = column;
    // Unlike typing, a chosen column shows only the type box. Clearing it clears the type and
    // truth but leaves valueShown as it was.
    if (!column.empty()) {
        row.typeShown = true;
        return;
    }
    row.typeShown = false;
    row.truthShown = false;
    row.value.clear();
    row.type.clear();
    row.truth.clear();
}

void CategoryRuleRows::chooseType(int k, const std::string& type) {
    CategoryRuleRow& row = at(k);
    row.type = type;
    row.valueShown = type == kInteger || type == kString;
    row.truthShown = type == kBoolean;
    row.partStringShown = type == kString;
}

void CategoryRuleRows::typeType(int k, const std::string& type) {
    at(k).type = type;
}

void CategoryRuleRows::all() {
    for (int k = 0; k < count(); ++k) {
        setActive(k, true);
    }
}

void CategoryRuleRows::none() {
    for (int k = 0; k < count(); ++k) {
        setActive(k, false);
    }
}

definition::CategoryRules CategoryRuleRows::rules() const {
    definition::CategoryRules rules{};
    // Bounded by both sizes: rows beyond the table's length are dropped, and rules beyond the rows
    // stay value-initialised.
    for (std::size_t k = 0; k < m_rows.size() && k < rules.size(); ++k) {
        const CategoryRuleRow& row = m_rows[k];
        definition::CategoryRule& rule = rules[k];
        rule.active = row.active ? "1" : "0";
        rule.fieldName = row.column;
        rule.fieldType = row.type;
        // fieldData stays empty for any other type, and partString is written only for String.
        if (row.type == kString) {
            rule.fieldData = row.value;
            rule.partString = row.partString ? "1" : "0";
        } else if (row.type == kInteger) {
            rule.fieldData = row.value;
        } else if (row.type == kBoolean) {
            rule.fieldData = row.truth;
        }
    }
    return rules;
}

} // namespace korvex::windowrules
