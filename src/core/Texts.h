#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::core {

// Every user-visible text that changes with the language. Texts that the window shows the same in
// both languages are not here.
enum class TextKey {
    // Main window captions.
    TablesLabel,            // Label1
    FieldsLabel,            // Label2
    AddressFieldsLabel,     // Label8
    LinkedFieldsLabel,      // Label9
    DataSourceLabel,        // Label3
    UserNameLabel,          // Label4
    PasswordLabel,          // Label5
    StatusNotConnected,     // Label7
    StatusConnected,        // Label7
    PreferredAddressLabel,  // Label11
    ArchiveLabel,           // Label14
    ConnectButton,          // Command1
    DisconnectButton,       // Command2
    LinkButton,             // Command3
    UnlinkButton,           // Command4
    RunButton,              // Command5
    CategoriesAssignButton, // Command11
    PreviewButton,          // Command13
    CombinationButton,      // Command14
    OptionsFrame,           // Frame1
    OptionUpdateKeep,       // Option2
    OptionUpdateClear,      // Option3
    OptionDeleteExisting,   // Option1
    // The file menu: set at start the English items read "Defination", set from the language
    // dialog they read "Definition".
    MenuDefinitionNew,
    MenuDefinitionNewAtStart,
    MenuDefinitionSave,
    MenuDefinitionSaveAtStart,
    MenuDefinitionLoad,
    MenuDefinitionLoadAtStart,
    MenuDefinitionClose,
    MenuDefinitionCloseAtStart,
    MenuFile,
    MenuCategories,
    MenuExit,
    // mnuodbc: the German design caption differs from what the language dialog sets.
    MenuOdbc,
    MenuOdbcFromLanguageDialog,
    MenuLog,
    MenuOptions,
    MenuLanguage,
    MenuTestRun,    // beyond the designed menu: a run that writes nothing
    MenuLastReport, // the report of the last run
    // Before the values the definition reader ignored, shown without stopping the run.
    DefinitionWarningsLead,
    // Definition file dialogs.
    OpenDefinitionTitle,
    SaveDefinitionTitle,
    DefinitionFilter,
    // Error messages: captions are the prefix followed by the number.
    ErrorCaptionPrefix,
    ErrorPermissionDenied,
    ErrorDataSourceNotFound,
    ErrorParameterWithoutValue,
    ErrorSyntax,
    ErrorUnknownTable,
    ErrorLoginRejected,
    ErrorMissingCategory,
    ErrorEmptyResult,
    ErrorNoDataSelected,
    ErrorColumnNotFound,
    ErrorUnknown,
    // Transfer status line, after the display name; the same in both languages.
    TransferDeleting,
    TransferWritten,
    // End message: start + count + end.
    EndMessageStart,
    EndMessageEnd,
    // Log item in the TIC; German in both languages.
    LogSubject,
    LogDefinitionLine,
    LogCountLine,
    LogArchiveLine,
};

inline constexpr std::string_view kGerman = "DEUTSCH";
inline constexpr std::string_view kEnglish = "ENGLISH";

// The text of `key`: English when `language` is exactly "ENGLISH", German otherwise.
std::string_view text(TextKey key, std::string_view language);

// The message shown at the end of an interactive transfer; empty for a language other than
// "DEUTSCH" and "ENGLISH", which shows no message.
std::string endMessage(std::int64_t count, std::string_view language);

} // namespace korvex::core
