#include "ui/DefinitionFileCheck.h"

#include "definition/Definition.h"
#include "definition/DefinitionFile.h"

namespace korvex::ui {

namespace {

// A definition that differs from the default one in every member.
definition::Definition unlikeTheDefault() {
    const std::string mark = "\x01";
    definition::Definition definition{mark,         mark, mark, mark, {},   mark, mark, mark,
                                      std::nullopt, {},   true, mark, mark, true, -1,   -1};
    for (definition::CategoryRule& rule : definition.categoryRules) {
        rule = {mark, mark, mark, mark, mark};
    }
    return definition;
}

} // namespace

// The reader tells only the values it ignored; a key it took is seen by what it changed. Applied to
// two definitions that differ in every member, a known key changes at least one of them, as its
// value cannot equal both.
bool namesADefinitionKey(std::string_view fileBytes) {
    const definition::Definition defaults;
    const definition::Definition unlike = unlikeTheDefault();
    definition::Definition first = defaults;
    definition::Definition second = unlike;
    const bool warned = !definition::applyDefinition(fileBytes, first).empty();
    definition::applyDefinition(fileBytes, second);
    return warned || first != defaults || second != unlike;
}

} // namespace korvex::ui
