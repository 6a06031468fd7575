/*
 * Fills DataSourceTexts for one language by looking up each caption through uiText. Braced
 * initialisation sets the struct's members in their declared order, so an entry added or moved
 * here must be added or moved at the same place in the struct. The name label and OK are fixed
 * texts, the same in both languages.
 */
#include "ui/DataSourceTexts.h"

#include "core/Texts.h"
#include "ui/Captions.h"

namespace korvex::ui {

DataSourceTexts dataSourceTexts(std::string_view language) {
    using core::TextKey;
    // Binds the language once, so each entry below names only its key.
    const auto text = [language](TextKey key) { return uiText(key, language); };
    return {
        text(TextKey::DataSourceTitle),
        text(TextKey::DataSourceNameColumn),
        text(TextKey::DataSourceDriverColumn),
        text(TextKey::DataSourceScopeColumn),
        text(TextKey::DataSourceUserScope),
        text(TextKey::DataSourceSystemScope),
        text(TextKey::DataSourceReadOnlyScope),
        text(TextKey::DataSourceAdd),
        text(TextKey::DataSourceEdit),
        text(TextKey::DataSourceRemove),
        text(TextKey::DataSourceTest),
        text(TextKey::CloseButton),
        text(TextKey::DataSourceUserName),
        text(TextKey::DataSourcePassword),
        text(TextKey::DataSourceConfirmRemove),
        text(TextKey::DataSourceTestSucceeded),
        text(TextKey::DataSourceAddTitle),
        text(TextKey::DataSourceEditTitle),
        QStringLiteral("Name:"), // the same in both languages
        text(TextKey::DataSourceDriverLabel),
        text(TextKey::DataSourceKeysLabel),
        text(TextKey::DataSourceKeyColumn),
        text(TextKey::DataSourceValueColumn),
        text(TextKey::DataSourceAddKey),
        text(TextKey::DataSourceRemoveKey),
        QStringLiteral("OK"),
        text(TextKey::CancelButton),
    };
}

} // namespace korvex::ui
