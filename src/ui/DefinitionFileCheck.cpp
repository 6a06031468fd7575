#include "ui/DefinitionFileCheck.h"

#include "core/Definition.h"
#include "core/DefinitionFile.h"

namespace korvex::ui {

namespace {

// A definition that differs from the default one in every member.
core::Definition unlikeTheDefault() {
    const std::string mark = "\x01";
    core::Definition definition{mark,         mark, mark, mark, {},   mark, mark, mark,
                                std::nullopt, {},   true, mark, mark, true, -1,   -1};
    for (core::CategoryRule& rule : definition.categoryRules) {
        rule = {mark, mark, mark, mark, mark};
    }
    return definition;
}

} // namespace

// The reader tells only the values it ignored; a key it took is seen by what it changed. Applied to
// two definitions that differ in every member, a known key changes at least one of them, as its
// value cannot equal both.
bool namesADefinitionKey(std::string_view fileBytes) {
    const core::Definition defaults;
    const core::Definition unlike = unlikeTheDefault();
    core::Definition first = defaults;
    core::Definition second = unlike;
    const bool warned = !core::applyDefinition(fileBytes, first).empty();
    core::applyDefinition(fileBytes, second);
    return warned || first != defaults || second != unlike;
}

} // namespace korvex::ui
