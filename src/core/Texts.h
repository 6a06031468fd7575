#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::core {

// Every user-visible text that changes with the language: the window's, its dialogs', the
// definition reader's warnings and the details Korvex writes itself. Texts that the window shows the
// same in both languages are not here. "%1", "%2" ... stand for what formatText fills in.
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
    MenuTestRun,      // beyond the designed menu: a run that writes nothing
    MenuLastReport,   // the report of the last run
    MenuSavePassword, // a check item: saving writes the password into the definition file
    MenuKeyOptions,   // the key column and the removal
    KeyOptionsTitle,
    KeyColumnLabel,
    KeyColumnNone,
    RemoveMissingOption,
    RemovalLimitLabel,
    MenuUndoLastRun,
    UndoQuestion,        // %1 when the run began, %2 the items put back, %3 those left alone
    UndoDone,            // %1 when the run began, %2 the items put back
    UndoLeftAlone,       // before the names of the items left alone
    MassRemovalQuestion, // %1 the items the removal would delete, %2 those the definition wrote
    ReportCategories,
    PasswordNotSaved,
    DefinitionMadePrivate,
    MassRemovalSkipped, // %1 the items the removal would have deleted
    // Before the values the definition reader ignored, shown without stopping the run.
    DefinitionWarningsLead,
    // One value the reader ignored: %1 the key, %2 the value, %3 one of the Allowed texts.
    DefinitionValueIgnored,
    AllowedZeroOrOne,
    AllowedTransferMode,
    AllowedPreferredType,
    AllowedFieldName,
    DefinitionLine, // %1 the line of the definition file
    AllowedWholeNumberTo100,
    // Definition file dialogs.
    OpenDefinitionTitle,
    SaveDefinitionTitle,
    DefinitionFilter,
    NotADefinitionFile, // %1: the file
    // The main window's own messages.
    LinkTooManyColumns,
    ExitWhileRunning,
    AboutTitle,
    AboutText,
    WaitingForArchive, // %1: the archive
    // Buttons shared by the dialogs.
    CancelButton,
    PreviewCancelButton, // the preview's own word for it
    CloseButton,
    // Dialogs.
    CategoryEditorTitle,
    CategoryRulesTitle,
    CategoryRulesAll,
    CategoryRulesNone,
    ArchiveChooserTitle,
    ArchiveChooserServerButton, // opens the search for an address book on a CardDAV server
    AddressBookTitle,
    AddressBookServerLabel,
    AddressBookSearch,
    AddressBookListLabel,
    AddressBookNoneFound,
    LinkEditTitle,
    LinkEditLabel,
    PreviewTitle,
    // The report of a run; its title is MenuTestRun or MenuLastReport.
    ReportActionColumn,
    ReportDisplayNameColumn,
    ReportChangesColumn,
    ReportCreate,
    ReportUpdate,
    ReportDelete,
    ReportCounts, // %1 records %2: %3 created %4, %5 updated %6, %7 skipped
    ReportSourceRecord,
    ReportSourceRecords,
    ReportCreated,
    ReportUpdated,
    ReportDeletedFirst,
    ReportWouldOne,  // %1: one of the participles above, in a test run of one record
    ReportWouldMany, // the same for another count
    ReportNothingWritten,
    ReportUnchanged, // %1: a test run's updates that would change no value
    ReportCancelled,
    ReportFailed, // %1: the error
    // The ODBC administration dialog and its editor.
    DataSourceTitle,
    DataSourceNameColumn,
    DataSourceDriverColumn,
    DataSourceScopeColumn,
    DataSourceUserScope,
    DataSourceSystemScope,
    DataSourceReadOnlyScope,
    DataSourceAdd,
    DataSourceEdit,
    DataSourceRemove,
    DataSourceTest,
    DataSourceUserName,
    DataSourcePassword,
    DataSourceConfirmRemove, // %1: the data source
    DataSourceTestSucceeded, // %1: the data source, %2 and %3: the database system's name and version
    DataSourceAddTitle,
    DataSourceEditTitle, // %1: the data source
    DataSourceDriverLabel,
    DataSourceKeysLabel,
    DataSourceKeyColumn,
    DataSourceValueColumn,
    DataSourceAddKey,
    DataSourceRemoveKey,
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
    ErrorRemovalRefused,
    ErrorRemovalNeedsKey,
    ErrorPasswordUnavailable,
    ErrorNothingToUndo,
    // Transfer status line, after the display name; the same in both languages.
    TransferDeleting,
    TransferWritten,
    TransferWouldDelete,
    TransferWouldWrite,
    // End message: start + count + end.
    EndMessageStart,
    EndMessageEnd,
    // Log item in the TIC; German in both languages.
    LogSubject,
    LogDefinitionLine,
    LogCountLine,
    LogArchiveLine,
    // Details Korvex writes itself in English, shown under an error message. The English text is
    // the pattern a detail must match as a whole; "%n" takes any text and is kept as it is.
    DetailArchiveMissing,
    DetailArchiveFolderReadOnly, // before the file's: its pattern would take this one too
    DetailArchiveFileReadOnly,
    DetailArchiveReadOnly,
    DetailArchiveDiskFull,
    DetailArchiveDamaged,
    DetailArchiveCannotOpen,
    DetailArchiveInUse,
    DetailConnectionNotOpen,
    DetailConnectionInUse,
    DetailSourceNotConnected,
    DetailNoDataSource,
    DetailTableNotListed,
    DetailNoRecords,
    DetailNoDisplayNameLink,
    DetailTransferRunning,
    DetailTransferCancelled,
    DetailCancelledWhileWaiting,
    DetailDavLoginRejected,
    DetailDavCertificate,
    DetailDavNoAnswer,
    DetailDavNotFound,
    DetailDavCredentialsInArchive,
    DetailDavPlainHttpLogin,
    DetailDavIsCalendar,
    DetailDavIsAddressBookHome,
    DetailDavIsServerRoot,
    DetailDavIsOtherResource,
    DetailRemovalWithoutKey,
    DetailKeyColumnMissing,
    DetailRemovalOfAll,
    DetailRemovalOverLimit,
};

inline constexpr std::size_t kTextKeyCount = static_cast<std::size_t>(TextKey::DetailRemovalOverLimit) + 1;

inline constexpr std::string_view kGerman = "DEUTSCH";
inline constexpr std::string_view kEnglish = "ENGLISH";

// The text of `key`: English when `language` is exactly "ENGLISH", German otherwise.
std::string_view text(TextKey key, std::string_view language);

// `pattern` with "%1" to "%9" replaced by the arguments in order; a number without an argument
// stays as it is.
std::string formatText(std::string_view pattern, const std::vector<std::string_view>& arguments);

// A detail Korvex wrote itself, in `language`: the first detail pattern that matches it as a whole,
// with what its "%n" took. Any other detail (a driver's or the system's own words) is returned
// unchanged.
std::string detailText(std::string_view detail, std::string_view language);

// The message shown at the end of an interactive transfer; empty for a language other than
// "DEUTSCH" and "ENGLISH", which shows no message.
std::string endMessage(std::int64_t count, std::string_view language);

} // namespace korvex::core
