/*
 * Sets the language-dependent captions of the main window by looking its controls and menus up
 * through object names. Two tables map each object name to a text key. The menu table holds two
 * keys per entry and CaptionForms selects between them. Each control's type decides whether its
 * text or its title is set. Names that match no child are skipped. The status texts and the UTF-8
 * helpers feed the same catalogue lookup.
 */
#include "ui/Captions.h"

#include "core/Texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace korvex::ui {

namespace {

using core::TextKey;

// Ties a control's object name to the text key of its caption.
struct Caption {
    const char* name;
    TextKey key;
};

// Each entry names a label, button or group box of the main window; the order of the entries has
// no effect.
constexpr Caption kControlCaptions[] = {
    {"Label1", TextKey::TablesLabel},
    {"Label2", TextKey::FieldsLabel},
    {"Label8", TextKey::AddressFieldsLabel},
    {"Label9", TextKey::LinkedFieldsLabel},
    {"Label3", TextKey::DataSourceLabel},
    {"Label4", TextKey::UserNameLabel},
    {"Label5", TextKey::PasswordLabel},
    {"Label11", TextKey::PreferredAddressLabel},
    {"Label14", TextKey::ArchiveLabel},
    {"Command1", TextKey::ConnectButton},
    {"Command2", TextKey::DisconnectButton},
    {"Command3", TextKey::LinkButton},
    {"Command4", TextKey::UnlinkButton},
    {"Command5", TextKey::RunButton},
    {"Command11", TextKey::CategoriesAssignButton},
    {"Command13", TextKey::PreviewButton},
    {"Command14", TextKey::CombinationButton},
    {"Frame1", TextKey::OptionsFrame},
    {"Option2", TextKey::OptionUpdateKeep},
    {"Option3", TextKey::OptionUpdateClear},
    {"Option1", TextKey::OptionDeleteExisting},
};

// Menu items: the caption at start and the one the language dialog sets.
struct MenuCaption {
    const char* name;
    TextKey atStart;
    TextKey fromLanguageDialog;
};

// Where both keys of an entry are equal, the caption is the same in both forms.
constexpr MenuCaption kMenuCaptions[] = {
    {"mnudefnew", TextKey::MenuDefinitionNewAtStart, TextKey::MenuDefinitionNew},
    {"mnudefsave", TextKey::MenuDefinitionSaveAtStart, TextKey::MenuDefinitionSave},
    {"mnudefload", TextKey::MenuDefinitionLoadAtStart, TextKey::MenuDefinitionLoad},
    {"mbuschl", TextKey::MenuDefinitionCloseAtStart, TextKey::MenuDefinitionClose},
    {"mnudatei", TextKey::MenuFile, TextKey::MenuFile},
    {"mnucategories", TextKey::MenuCategories, TextKey::MenuCategories},
    {"mnuende", TextKey::MenuExit, TextKey::MenuExit},
    {"mnuodbc", TextKey::MenuOdbc, TextKey::MenuOdbcFromLanguageDialog},
    {"mnuprotokoll", TextKey::MenuLog, TextKey::MenuLog},
    {"mnuoptions", TextKey::MenuOptions, TextKey::MenuOptions},
    {"mnulanguage", TextKey::MenuLanguage, TextKey::MenuLanguage},
    {"mnuprobelauf", TextKey::MenuTestRun, TextKey::MenuTestRun},
    {"mnubericht", TextKey::MenuLastReport, TextKey::MenuLastReport},
    {"mnupasswort", TextKey::MenuSavePassword, TextKey::MenuSavePassword},
    {"mnuschluessel", TextKey::MenuKeyOptions, TextKey::MenuKeyOptions},
    {"mnurueckgaengig", TextKey::MenuUndoLastRun, TextKey::MenuUndoLastRun},
};

// A missing child arrives as null, which each qobject_cast rejects, so it is skipped; a widget of
// any other type is left unchanged as well.
void setControlText(QWidget* control, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
        frame->setTitle(text);
    }
}

// A menu of the menu bar carries its name itself; an item is an action of that name.
void setMenuText(QWidget& window, const char* name, const QString& text) {
    // A menu of that name is looked for first; only when none exists is an action of the same name
    // used.
    if (auto* menu = window.findChild<QMenu*>(QString::fromLatin1(name))) {
        menu->setTitle(text);
    } else if (auto* action = window.findChild<QAction*>(QString::fromLatin1(name))) {
        action->setText(text);
    }
}

} // namespace

QString fromUtf8(std::string_view text) {
    // The size is passed explicitly, so the view needs no terminating null and may contain null
    // bytes.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString uiText(core::TextKey key, std::string_view language) {
    return fromUtf8(core::text(key, language));
}

void applyCaptions(QWidget& window, std::string_view language, CaptionForms forms) {
    for (const Caption& caption : kControlCaptions) {
        setControlText(window.findChild<QWidget*>(QString::fromLatin1(caption.name)), uiText(caption.key, language));
    }
    for (const MenuCaption& caption : kMenuCaptions) {
        // For example, "mnuodbc" uses MenuOdbc at start and MenuOdbcFromLanguageDialog once the
        // language dialog sets the captions.
        const TextKey key = forms == CaptionForms::AtStart ? caption.atStart : caption.fromLanguageDialog;
        setMenuText(window, caption.name, uiText(key, language));
    }
}

QString connectedText(std::string_view language) {
    // For any language other than these two, an empty string is returned and the caller leaves the
    // label unchanged.
    if (language != core::kGerman && language != core::kEnglish) {
        return {};
    }
    return uiText(TextKey::StatusConnected, language);
}

QString notConnectedText(std::string_view language) {
    return uiText(TextKey::StatusNotConnected, language);
}

} // namespace korvex::ui
