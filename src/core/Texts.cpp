/*
 * Holds every language-dependent text in one constexpr table indexed by TextKey, each row pairing
 * the German text with the English one, and the functions that read it. text picks a column by
 * language, and formatText fills the "%1" to "%9" placeholders of a chosen text. detailText takes
 * a detail written in English, finds the English detail pattern it matches with matchPattern, and
 * refills the same row's text in the requested language with what the placeholders took.
 * endMessage joins the two end-message pieces around a count. A compile-time check ties the table
 * to the enum, so each new key needs its row at the same position.
 */
#include "core/Texts.h"

#include "core/TextPattern.h"

#include <array>

namespace korvex::core {

namespace {

// One row of the table: the key it belongs to and its two texts. Both texts are views into string
// literals, so they last for the whole program and text() can hand them out without copying.
struct Entry {
    // Must equal the row's own index in kTexts; inKeyOrder checks this for every row.
    TextKey key;
    // Used for every language other than exactly kEnglish, so it is also the fallback text.
    std::string_view german;
    // For detail rows this is also the pattern that detailText matches incoming details against,
    // so its literal parts and its "%n" numbers must agree with the German text of the same row.
    std::string_view english;
};

// Rows must stand in enum order, one per key, or the static_assert below fails. Detail rows are
// also tried by detailText in this order, and the first match wins. So a row whose English pattern
// would also take a later row's text must come first: "archive %1: %2 is read-only" would match
// "archive X: the archive folder is read-only" with %2 = "the archive folder", which is why the
// folder row precedes the file row. A "%" followed by anything but 1 to 9, as in "%3 %", stays
// literal in both matching and filling.
constexpr Entry kTexts[] = {
    {TextKey::TablesLabel, "Tabellen:", "Tables"},
    {TextKey::FieldsLabel, "Felder:", "Fields"},
    {TextKey::AddressFieldsLabel, "Tobit - Adressfelder:", "Tobit - Addressfields"},
    {TextKey::LinkedFieldsLabel, "Verknüpfte Felder:", "Linked Fields"},
    {TextKey::DataSourceLabel, "Datenquelle(DSN)", "Datasource(DSN)"},
    {TextKey::UserNameLabel, "Benutzername", "Username"},
    {TextKey::PasswordLabel, "Passwort", "Password"},
    {TextKey::StatusNotConnected, "Datenbank nicht verbunden", "Database not connected"},
    {TextKey::StatusConnected, "Datenbank verbunden", "Database connected"},
    {TextKey::PreferredAddressLabel, "Bevorzugte Adresse im TAS", "Preferred address TAS"},
    {TextKey::ArchiveLabel, "Zielarchive im TAS", "Destination Archive"},
    {TextKey::ConnectButton, "Verbindung herstellen", "Connect"},
    {TextKey::DisconnectButton, "Verbindung trennen", "Disconnect"},
    {TextKey::LinkButton, "Verknüpfen", "Link"},
    {TextKey::UnlinkButton, "Verknüpfung löschen", "Linkage delete"},
    {TextKey::RunButton, "Datentransfer", "Run"},
    {TextKey::CategoriesAssignButton, "Kategorien zuordnen", "Categories assign"},
    {TextKey::PreviewButton, "Vorschau", "Preview"},
    {TextKey::CombinationButton, "Kombifeld", "Combination field"},
    {TextKey::OptionsFrame, "Optionen", "Options"},
    {TextKey::OptionUpdateKeep, "Adressen aktualisieren(nicht verknüpfte Felder erhalten)",
     "Address update(not linked Fields receive)"},
    {TextKey::OptionUpdateClear, "Adressen aktualisieren(nicht verknüpfte Felder löschen)",
     "Adress update(not linked Fields delete)"},
    {TextKey::OptionDeleteExisting, "vorhandene Adressen löschen", "existing Addresses delete"},
    {TextKey::MenuDefinitionNew, "Definition neu", "Definition new"},
    {TextKey::MenuDefinitionNewAtStart, "Definition neu", "Defination new"},
    {TextKey::MenuDefinitionSave, "Definition speichern", "Definition save"},
    {TextKey::MenuDefinitionSaveAtStart, "Definition speichern", "Defination save"},
    {TextKey::MenuDefinitionLoad, "Definition laden", "Definition load"},
    {TextKey::MenuDefinitionLoadAtStart, "Definition laden", "Defination load"},
    {TextKey::MenuDefinitionClose, "Definition schliessen", "Definition close"},
    {TextKey::MenuDefinitionCloseAtStart, "Definition schliessen", "Defination close"},
    {TextKey::MenuFile, "Datei", "File"},
    {TextKey::MenuCategories, "Kategorien", "Categories"},
    {TextKey::MenuExit, "Programm beenden", "Exit"},
    {TextKey::MenuOdbc, "ODBC-Verwaltung", "ODBC-Administration"},
    {TextKey::MenuOdbcFromLanguageDialog, "ODBC-Administration", "ODBC-Administration"},
    {TextKey::MenuLog, "Protokoll im TIC", "Log-File in TIC"},
    {TextKey::MenuOptions, "Optionen", "Options"},
    {TextKey::MenuLanguage, "Sprache", "Language"},
    {TextKey::MenuTestRun, "Probelauf", "Test run"},
    {TextKey::MenuLastReport, "Bericht des letzten Laufs", "Report of the last run"},
    {TextKey::MenuSavePassword, "Passwort in der Datei speichern", "Save password in the file"},
    {TextKey::MenuKeyOptions, "Schlüsselfeld und Löschen…", "Key field and deletion…"},
    {TextKey::KeyOptionsTitle, "Schlüsselfeld und Löschen", "Key field and deletion"},
    {TextKey::KeyColumnLabel, "Schlüsselfeld:", "Key field:"},
    {TextKey::KeyColumnNone, "(keines: Adressen nach dem angezeigten Namen finden)",
     "(none: find addresses by their display name)"},
    {TextKey::RemoveMissingOption, "Adressen löschen, deren Schlüssel nicht mehr in der Quelle ist",
     "Delete addresses whose key is no longer in the source"},
    {TextKey::RemovalLimitLabel, "Höchstens löschen (Anteil der Adressen dieser Definition):",
     "Delete at most (share of this definition's addresses):"},
    {TextKey::MenuUndoLastRun, "Letzten Lauf rückgängig machen", "Undo last run"},
    {TextKey::UndoQuestion,
     "Den letzten Lauf dieser Definition (begonnen %1) rückgängig machen? %2 Adressen werden zurückgesetzt; %3 seit "
     "dem Lauf geänderte bleiben, wie sie sind.",
     "Undo the last run of this definition (begun %1)? %2 addresses will be put back; %3 changed since the run stay "
     "as they are."},
    {TextKey::UndoDone, "Der Lauf (begonnen %1) ist rückgängig gemacht: %2 Adressen zurückgesetzt.",
     "The run (begun %1) is undone: %2 addresses put back."},
    {TextKey::UndoLeftAlone, "Seit dem Lauf geändert und so gelassen:", "Changed since the run and left as they are:"},
    {TextKey::MassRemovalQuestion,
     "Es würden %1 der %2 Adressen gelöscht, die diese Definition geschrieben hat: ihre Schlüssel fehlen in der "
     "Quelle. Das ist mehr, als die Definition erlaubt. Trotzdem löschen?",
     "%1 of the %2 addresses this definition wrote would be deleted: their keys are not in the source. That is more "
     "than the definition allows. Delete them anyway?"},
    {TextKey::ReportCategories, "Kategorien", "Categories"},
    {TextKey::PasswordNotSaved,
     "Das eingegebene Passwort wird nicht in der Datei gespeichert (\"Passwort in der Datei speichern\" ist aus). "
     "Ein unbeaufsichtigter Lauf dieser Definition braucht es anders: aus einer Passwortdatei (PASSWORTDATEI= in "
     "der Datei oder korvex --password-file), aus einer Umgebungsvariablen (korvex --password-env) oder aus dem "
     "Eintrag der Datenquelle in odbc.ini.",
     "The password you typed is not saved in the file (\"Save password in the file\" is off). An unattended run "
     "of this definition needs it from elsewhere: a password file (PASSWORTDATEI= in the file or korvex "
     "--password-file), an environment variable (korvex --password-env) or the data source's own entry in "
     "odbc.ini."},
    {TextKey::DefinitionMadePrivate, "Die Datei enthält jetzt das Passwort und ist deshalb nur noch für Sie lesbar.",
     "The file now holds the password and is therefore readable by you only."},
    {TextKey::MassRemovalSkipped,
     "Das Löschen der %1 Adressen, deren Schlüssel in der Quelle fehlen, wurde übersprungen; sie bleiben im Archiv.",
     "The deletion of the %1 addresses whose keys are no longer in the source was skipped; they stay in the archive."},
    {TextKey::DefinitionWarningsLead, "Die Definitionsdatei enthält Werte, die übergangen werden:",
     "The definition file holds values that are ignored:"},
    {TextKey::DefinitionValueIgnored, "%1: der Wert \"%2\" ist nicht %3 und wird übergangen",
     "%1: the value \"%2\" is not %3 and is ignored"},
    {TextKey::AllowedZeroOrOne, "0 oder 1", "0 or 1"},
    {TextKey::AllowedTransferMode, "1, 2 oder 3", "1, 2 or 3"},
    {TextKey::AllowedPreferredType, "0, 1, 2, 3, 4 oder 5", "0, 1, 2, 3, 4 or 5"},
    {TextKey::AllowedFieldName,
     "einer der Feldnamen (etwa Vorname, Telefon_Geschäftlich, Zusatz oder englisch Firstname, Phone_Office, Notes)",
     "one of the field names (such as Vorname, Telefon_Geschäftlich, Zusatz or in English Firstname, Phone_Office, "
     "Notes)"},
    {TextKey::DefinitionLine, "Zeile %1: ", "line %1: "},
    {TextKey::AllowedWholeNumberTo100, "eine ganze Zahl von 0 bis 100", "a whole number from 0 to 100"},
    {TextKey::OpenDefinitionTitle, "Öffnen ODBC-Definition", "Open ODBC-Definition"},
    {TextKey::SaveDefinitionTitle, "Speichern ODBC-Definition", "Save ODBC-Definition"},
    {TextKey::DefinitionFilter, "*.def (Korvex-Definitionsdateien)|*.def", "*.def (Korvex-Definitionsfiles)|*.def"},
    {TextKey::NotADefinitionFile,
     "\"%1\" ist keine Definitionsdatei: keine ihrer Zeilen nennt einen Schlüssel einer Definition. Das Fenster "
     "bleibt, wie es ist.",
     "\"%1\" is not a definition file: not one of its lines names a key of a definition. The window stays as it "
     "is."},
    {TextKey::LinkTooManyColumns, "Eine Verknüpfung fasst höchstens fünf Felder zusammen.",
     "A link joins at most five columns."},
    {TextKey::ExitWhileRunning, "Eine Datenübertragung läuft. Abbrechen und beenden?",
     "A data transfer is running. Cancel it and exit?"},
    {TextKey::AboutTitle, "Über Korvex", "About Korvex"},
    {TextKey::AboutText, "Überträgt Adressdatensätze aus ODBC-Datenquellen in ein Adressarchiv.",
     "Copies address records from ODBC data sources into an address archive."},
    {TextKey::WaitingForArchive, "warte, bis eine andere Datenübertragung nach %1 endet",
     "waiting for another transfer into %1 to end"},
    {TextKey::CancelButton, "Abbruch", "Cancel"},
    {TextKey::PreviewCancelButton, "Abbrechen", "Cancel"},
    {TextKey::CloseButton, "Schließen", "Close"},
    {TextKey::CategoryEditorTitle, "Kategorien bearbeiten", "Categories"},
    {TextKey::CategoryRulesTitle, "Kategorien zuordnen", "Categories assign"},
    {TextKey::CategoryRulesAll, "Alle", "All"},
    {TextKey::CategoryRulesNone, "Keine", "None"},
    {TextKey::ArchiveChooserTitle, "Zielarchiv", "Destination Archive"},
    {TextKey::ArchiveChooserServerButton, "Adressbuch auf einem Server…", "Address book on a server…"},
    {TextKey::AddressBookTitle, "Adressbuch auf einem Server", "Address book on a server"},
    {TextKey::AddressBookServerLabel, "Serveradresse:", "Server address:"},
    {TextKey::AddressBookSearch, "Suchen", "Search"},
    {TextKey::AddressBookListLabel, "Gefundene Adressbücher:", "Address books found:"},
    {TextKey::AddressBookNoneFound, "Der Server bietet unter dieser Adresse kein Adressbuch an.",
     "The server offers no address book at this address."},
    {TextKey::LinkEditTitle, "verknüpfte Felder bearbeiten", "linked Fields work on"},
    {TextKey::LinkEditLabel, "Verknüpfung", "Link"},
    {TextKey::PreviewTitle, "Vorschau selektierte Daten", "Preview selected data"},
    {TextKey::ReportActionColumn, "Aktion", "Action"},
    {TextKey::ReportDisplayNameColumn, "Angezeigter Name", "Display name"},
    {TextKey::ReportChangesColumn, "Änderungen", "Changes"},
    {TextKey::ReportCreate, "neu", "create"},
    {TextKey::ReportUpdate, "aktualisieren", "update"},
    {TextKey::ReportDelete, "löschen", "delete"},
    {TextKey::ReportCounts, "%1 %2: %3 %4, %5 %6%8, %7 ohne angezeigten Namen übergangen",
     "%1 %2: %3 %4, %5 %6%8, %7 left alone without a display name"},
    {TextKey::ReportSourceRecord, "Datensatz", "source record"},
    {TextKey::ReportSourceRecords, "Datensätze", "source records"},
    {TextKey::ReportCreated, "angelegt", "created"},
    {TextKey::ReportUpdated, "aktualisiert", "updated"},
    {TextKey::ReportDeletedFirst, "zuvor gelöscht", "deleted first"},
    {TextKey::ReportWouldOne, "würde %1", "would be %1"},
    {TextKey::ReportWouldMany, "würden %1", "would be %1"},
    {TextKey::ReportNothingWritten, "Es wurde nichts geschrieben.", "Nothing was written."},
    {TextKey::ReportUnchanged, " (davon unverändert: %1)", " (of them unchanged: %1)"},
    {TextKey::ReportCancelled, "Der Lauf wurde abgebrochen.", "The run was cancelled."},
    {TextKey::ReportFailed, "Der Lauf scheiterte: %1", "The run failed: %1"},
    {TextKey::DataSourceTitle, "ODBC-Verwaltung", "ODBC-Administration"},
    {TextKey::DataSourceNameColumn, "Datenquelle", "Data source"},
    {TextKey::DataSourceDriverColumn, "Treiber", "Driver"},
    {TextKey::DataSourceScopeColumn, "Art", "Kind"},
    {TextKey::DataSourceUserScope, "Benutzer", "User"},
    {TextKey::DataSourceSystemScope, "System", "System"},
    {TextKey::DataSourceReadOnlyScope, "System (schreibgeschützt)", "System (read-only)"},
    {TextKey::DataSourceAdd, "Hinzufügen...", "Add..."},
    {TextKey::DataSourceEdit, "Bearbeiten...", "Edit..."},
    {TextKey::DataSourceRemove, "Entfernen", "Remove"},
    {TextKey::DataSourceTest, "Testen", "Test"},
    {TextKey::DataSourceUserName, "Benutzername:", "User name:"},
    {TextKey::DataSourcePassword, "Passwort:", "Password:"},
    {TextKey::DataSourceConfirmRemove, "Die Datenquelle \"%1\" entfernen?", "Remove the data source \"%1\"?"},
    {TextKey::DataSourceTestSucceeded, "Verbindung zu \"%1\" hergestellt: %2 %3.", "Connected to \"%1\": %2 %3."},
    {TextKey::DataSourceAddTitle, "Neue Datenquelle", "New data source"},
    {TextKey::DataSourceEditTitle, "Datenquelle \"%1\"", "Data source \"%1\""},
    {TextKey::DataSourceDriverLabel, "Treiber:", "Driver:"},
    {TextKey::DataSourceKeysLabel, "Schlüssel:", "Keys:"},
    {TextKey::DataSourceKeyColumn, "Schlüssel", "Key"},
    {TextKey::DataSourceValueColumn, "Wert", "Value"},
    {TextKey::DataSourceAddKey, "Schlüssel hinzufügen", "Add key"},
    {TextKey::DataSourceRemoveKey, "Schlüssel entfernen", "Remove key"},
    {TextKey::ErrorCaptionPrefix, "Fehler ", "Error "},
    {TextKey::ErrorPermissionDenied, "Access Systemtabelle, kein Lesezugriff möglich",
     "ACCESS system table, no read access possible"},
    {TextKey::ErrorDataSourceNotFound, "Datenquellenname nicht gefunden", "Data source name not found"},
    {TextKey::ErrorParameterWithoutValue, "unzugültiger Parameter in SQL-Anweisung",
     "invalid parameter in SQL instruction"},
    {TextKey::ErrorSyntax, "unzulässige SQL-Anweisung", "inadmissible SQL instruction"},
    {TextKey::ErrorUnknownTable, "ungültige Datenbank in SQL-Anweisung", "invalid data base in SQL instruction"},
    {TextKey::ErrorLoginRejected, "Benutzername oder Passwort falsch", "User name or password wrongly"},
    {TextKey::ErrorMissingCategory, "Kategorie nicht vorhanden.", "Categorie not available."},
    // 380 never had an English text of its own.
    {TextKey::ErrorEmptyResult, "SQL-Anweisung ergibt leere Ergebnismenge", "Unknown Error."},
    {TextKey::ErrorNoDataSelected, "Keine Daten selektiert. Bitte überprüfen Sie das SQL Statement.",
     "No data selects.  Please you examine the SQL statement."},
    {TextKey::ErrorColumnNotFound,
     "Keine Verknüpfung mit Angezeigter_Name vorhanden oder ein Datenbank-Feld ist nicht mehr vorhanden.",
     "No linkage with Dislay_Name available or a data base field is missing any longer."},
    {TextKey::ErrorUnknown, "Es trat ein unbekannter Fehler auf.", "Unknown Error."},
    {TextKey::ErrorRemovalRefused, "Das Entfernen wurde abgelehnt; nichts wurde gelöscht.",
     "The removal was refused; nothing was deleted."},
    {TextKey::ErrorRemovalNeedsKey, "Entfernen (ENTFERNEN=1) braucht eine Schlüsselspalte (SCHLUESSEL).",
     "Removal (ENTFERNEN=1) needs a key column (SCHLUESSEL)."},
    {TextKey::ErrorPasswordUnavailable, "Das Passwort ist nicht verfügbar.", "The password is not available."},
    {TextKey::ErrorNothingToUndo, "Es gibt keinen Lauf, der rückgängig gemacht werden kann.",
     "There is no run to undo."},
    {TextKey::TransferDeleting, " wird gelöscht.", " wird gelöscht."},
    {TextKey::TransferWritten, " übertragen.", " übertragen."},
    {TextKey::TransferWouldDelete, " würde gelöscht.", " would be deleted."},
    {TextKey::TransferWouldWrite, " würde übertragen.", " would be transferred."},
    {TextKey::EndMessageStart, "Datenübertragung beendet. ", "Data Transmission completely."},
    {TextKey::EndMessageEnd, " Datensätze übertragen.", " Data records transfer."},
    {TextKey::LogSubject, "Protokoll Korvex", "Protokoll Korvex"},
    {TextKey::LogDefinitionLine, "ODBC-Definition: ", "ODBC-Definition: "},
    {TextKey::LogCountLine, " Datensätze übertragen.", " Datensätze übertragen."},
    {TextKey::LogArchiveLine, "Zielarchiv TIC: ", "Zielarchiv TIC: "},
    {TextKey::DetailArchiveMissing,
     "das Archiv %1 existiert nicht: es gibt keinen Ordner %2; anlegen mit: korvex-archive create %3",
     "the archive %1 does not exist: there is no folder %2; create it with: korvex-archive create %3"},
    {TextKey::DetailArchiveFolderReadOnly, "Archiv %1: der Archivordner ist schreibgeschützt",
     "archive %1: the archive folder is read-only"},
    {TextKey::DetailArchiveFileReadOnly, "Archiv %1: %2 ist schreibgeschützt", "archive %1: %2 is read-only"},
    {TextKey::DetailArchiveReadOnly, "Archiv %1 ist schreibgeschützt (%2)", "archive %1 is read-only (%2)"},
    {TextKey::DetailArchiveDiskFull, "Archiv %1: der Datenträger ist voll (%2)", "archive %1: the disk is full (%2)"},
    {TextKey::DetailArchiveDamaged, "Archiv %1 ist beschädigt (%2)", "archive %1 is damaged (%2)"},
    {TextKey::DetailArchiveCannotOpen, "Archiv %1 kann nicht geöffnet werden (%2)", "archive %1 cannot be opened (%2)"},
    {TextKey::DetailArchiveInUse,
     "Archiv %1 wird von einem anderen Programm benutzt: es blieb länger als %2 gesperrt (%3)",
     "archive %1 is in use by another program: it stayed locked for more than %2 (%3)"},
    {TextKey::DetailConnectionNotOpen, "die Verbindung ist nicht geöffnet", "the connection is not open"},
    {TextKey::DetailConnectionInUse, "die Verbindung wird von einer laufenden Datenübertragung gelesen",
     "the connection is being read by a running transfer"},
    {TextKey::DetailSourceNotConnected, "die Datenquelle ist nicht verbunden", "the data source is not connected"},
    {TextKey::DetailNoDataSource, "die Definition nennt keine Datenquelle (DSN ist leer)",
     "the definition names no data source (DSN is empty)"},
    {TextKey::DetailTableNotListed, "die Tabelle \"%1\" ist nicht unter den Tabellen der Datenquelle \"%2\"",
     "the table \"%1\" is not among the tables of the data source \"%2\""},
    {TextKey::DetailNoRecords, "die Anweisung selektiert keine Datensätze: %1", "the statement selects no records: %1"},
    {TextKey::DetailNoDisplayNameLink, "kein Feld ist mit dem angezeigten Namen verknüpft",
     "no column is linked to the display name"},
    {TextKey::DetailTransferRunning, "eine Datenübertragung läuft bereits", "a transfer is already running"},
    {TextKey::DetailTransferCancelled, "die Datenübertragung wurde abgebrochen", "the transfer was cancelled"},
    {TextKey::DetailCancelledWhileWaiting,
     "die Datenübertragung wurde abgebrochen, während sie auf eine andere Datenübertragung in das Archiv %1 wartete",
     "the transfer was cancelled while it waited for another transfer into the archive %1"},
    {TextKey::DetailDavLoginRejected,
     "Der Server %1 hat die Anmeldung bei %2 abgelehnt (HTTP 401); Benutzername und Passwort für %3 werden in %4 "
     "gesucht; der Server bietet diese Anmeldeverfahren an: %5",
     "The server %1 rejected the login at %2 (HTTP 401); the user name and password for %3 are looked up in %4; "
     "the server offers the login schemes %5"},
    {TextKey::DetailDavCertificate,
     "Das TLS-Zertifikat von %1 ließ sich nicht prüfen (%2) bei %3; ein Server mit eigener Zertifizierungsstelle "
     "braucht deren Datei in KORVEX_CA_FILE",
     "The TLS certificate of %1 could not be verified (%2) at %3; a server with a certificate authority of its own "
     "needs that authority's file in KORVEX_CA_FILE"},
    {TextKey::DetailDavNoAnswer, "Keine Antwort von %1: %2", "No answer from %1: %2"},
    {TextKey::DetailDavNotFound, "%1 gibt es auf dem Server nicht (HTTP 404)",
     "%1 does not exist on the server (HTTP 404)"},
    {TextKey::DetailDavCredentialsInArchive,
     "das Zielarchiv %1 enthält einen Benutzernamen oder ein Passwort; beides gehört in ~/.netrc (oder die Datei, die "
     "$NETRC nennt)",
     "the destination archive %1 holds a user name or password; they belong in ~/.netrc (or the file $NETRC names)"},
    {TextKey::DetailDavPlainHttpLogin,
     "%1 verlangt eine Anmeldung, aber ein Passwort geht nie unverschlüsselt (http://) an einen anderen Rechner: "
     "nichts wurde gesendet; die Adresse mit https:// angeben",
     "%1 asks for a login, but a password never goes unencrypted (http://) to another machine: nothing was sent; "
     "give the address with https://"},
    {TextKey::DetailDavIsCalendar,
     "%1 ist kein Adressbuch, sondern ein Kalender; nichts wurde geschrieben. Die Adresse eines Adressbuchs angeben",
     "%1 is not an address book: it is a calendar; nothing was written. Give the address of an address book"},
    {TextKey::DetailDavIsAddressBookHome,
     "%1 ist kein Adressbuch, sondern eine Sammlung von Adressbüchern (darin: %2); nichts wurde geschrieben. Die "
     "Adresse eines davon angeben",
     "%1 is not an address book: it is a collection of address books (these are inside: %2); nothing was written. "
     "Give the address of one of them"},
    {TextKey::DetailDavIsServerRoot,
     "%1 ist kein Adressbuch, sondern die Wurzel des Servers; nichts wurde geschrieben. Die Adresse eines "
     "Adressbuchs angeben (die Auswahl im Fenster findet sie von der Serveradresse aus)",
     "%1 is not an address book: it is the server's root; nothing was written. Give the address of an address "
     "book (the window's chooser finds them from the server's address)"},
    {TextKey::DetailDavIsOtherResource,
     "%1 ist kein Adressbuch (der Server nennt es %2); nichts wurde geschrieben. Die Adresse eines Adressbuchs "
     "angeben",
     "%1 is not an address book (the server calls it %2); nothing was written. Give the address of an address book"},
    {TextKey::DetailRemovalWithoutKey,
     "ENTFERNEN=1 braucht eine Schlüsselspalte (SCHLUESSEL): ohne sie ist nicht zu erkennen, welche Einträge diese "
     "Definition geschrieben hat",
     "ENTFERNEN=1 needs a key column (SCHLUESSEL): without one, the items this definition wrote cannot be told apart"},
    {TextKey::DetailKeyColumnMissing, "die Schlüsselspalte \"%1\" ist nicht unter den Spalten der Anweisung",
     "the key column \"%1\" is not among the columns of the statement"},
    {TextKey::DetailRemovalOfAll,
     "das Entfernen würde alle %1 Einträge löschen, die diese Definition geschrieben hat (ihre Schlüssel fehlen in der "
     "Quelle); nichts wurde gelöscht. Ist das richtig, dann mit --allow-mass-delete erneut starten",
     "the removal would delete all %1 items this definition wrote (their keys are not in the source); nothing was "
     "deleted. If that is right, run again with --allow-mass-delete"},
    {TextKey::DetailRemovalOverLimit,
     "das Entfernen würde %1 von %2 Einträgen löschen, die diese Definition geschrieben hat, mehr als die Grenze von "
     "%3 % (ENTFERNENGRENZE); nichts wurde gelöscht. Ist das richtig, dann mit --allow-mass-delete erneut starten",
     "the removal would delete %1 of the %2 items this definition wrote, more than the limit of %3 % "
     "(ENTFERNENGRENZE); nothing was deleted. If that is right, run again with --allow-mass-delete"},
};

// The table size the enum demands; inKeyOrder compares the actual row count against it.
constexpr std::size_t kTextCount = kTextKeyCount;
// Index of the first detail row. detailText scans from here to the end of the table, so every row
// from DetailArchiveMissing on, including any row appended after it, is treated as a detail
// pattern.
constexpr std::size_t kFirstDetail = static_cast<std::size_t>(TextKey::DetailArchiveMissing);

// The table is in key order, so a key is its own index; checked once, at compile time.
constexpr bool inKeyOrder() {
    // Checked before the loop, so the loop never reads past the table. A missing or extra row
    // makes the build fail here.
    if (std::size(kTexts) != kTextCount) {
        // A false result makes the static_assert below fail the build.
        return false;
    }
    // Walks every index up to kTextCount; the size check above guarantees each one is inside
    // kTexts.
    for (std::size_t i = 0; i < kTextCount; ++i) {
        // A swapped, duplicated or skipped row puts some key at the wrong index, and this catches
        // it.
        if (static_cast<std::size_t>(kTexts[i].key) != i) {
            return false;
        }
    }
    // Reached only when the row count is right and every row's key equals its index.
    return true;
}
// Because the build fails otherwise, text() can use the key as an index directly, with no search
// at run time.
static_assert(inKeyOrder(), "kTexts must list every TextKey once, in declaration order");

} // namespace

// Precondition: key is one of the TextKey enumerators, whose values all lie in 0 to kTextKeyCount
// - 1.
std::string_view text(TextKey key, std::string_view language) {
    // Direct indexing is valid only because of the key-order static_assert above.
    const Entry& entry = kTexts[static_cast<std::size_t>(key)];
    // The comparison is exact and case-sensitive: "ENGLISH" gets English, while "DEUTSCH",
    // "english", an empty view or any other value gets German.
    return language == kEnglish ? entry.english : entry.german;
}

// Example: "Zeile %1: " with {"7"} gives "Zeile 7: ". Arguments are picked by number, not by
// position in the pattern, so ReportCounts can place %8 before %7.
std::string formatText(std::string_view pattern, const std::vector<std::string_view>& arguments) {
    // Built character by character. An inserted argument is never rescanned, so an argument
    // containing "%1" is kept as it is.
    std::string filled;
    // i may advance by two in one pass: once here and once in the placeholder branch below.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The placeholder number: the single digit after a '%' when that digit is 1 to 9, and 0
        // otherwise. "%0", a '%' followed by a space, and a '%' at the very end all give 0. Only
        // one digit is read, so "%12" is placeholder 1 followed by a literal '2'.
        const std::size_t number =
            i + 1 < pattern.size() && pattern[i] == '%' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9'
                ? static_cast<std::size_t>(pattern[i + 1] - '0')
                : 0;
        // A number with no argument is copied as plain text. With two arguments, "%3" stays "%3",
        // while "%1" and "%2" are replaced.
        if (number >= 1 && number <= arguments.size()) {
            // Argument number n sits at index n - 1, the same numbering matchPattern uses for what
            // it takes.
            filled += arguments[number - 1];
            // Skips the digit so that it is not copied after the argument; together with the
            // loop's own step, both placeholder characters are consumed.
            ++i;
        } else {
            // Ordinary characters and non-placeholders such as the '%' in "%3 %" are copied one at
            // a time.
            filled += pattern[i];
        }
    }
    // An empty pattern gives an empty string. A pattern with no placeholders comes back unchanged,
    // whatever the arguments are.
    return filled;
}

// Example: "the statement selects no records: SELECT * FROM a" matches DetailNoRecords with %1 =
// "SELECT * FROM a". In German it becomes "die Anweisung selektiert keine Datensätze: SELECT *
// FROM a". In English the same text is rebuilt from the English pattern.
std::string detailText(std::string_view detail, std::string_view language) {
    // Only rows from kFirstDetail on are tried, in table order. The first matching pattern
    // decides, which is why the row order within the detail block matters.
    for (std::size_t k = kFirstDetail; k < kTextCount; ++k) {
        // The English pattern must match the whole detail, not just a prefix. For a row without
        // placeholders, such as "the connection is not open", taken is an empty vector and
        // formatText returns the text unchanged.
        if (const auto taken = matchPattern(kTexts[k].english, detail)) {
            // Both columns of one row use the same "%n" numbers, so each piece of the detail lands
            // where the translation wants it, even when the two languages order the pieces
            // differently. The pieces themselves, such as a file name or an SQL statement, are not
            // translated.
            return formatText(text(kTexts[k].key, language), *taken);
        }
    }
    // No detail pattern matched, for example a driver's or the system's own message, so the detail
    // is returned as a copy in its own words.
    return std::string(detail);
}

// Unlike text(), this does not fall back to German: the language must be exactly "DEUTSCH" or
// "ENGLISH".
std::string endMessage(std::int64_t count, std::string_view language) {
    // Any other value, including an empty one, gives an empty string, and the caller then shows no
    // end message.
    if (language != kGerman && language != kEnglish) {
        // Reached only for languages other than the two known ones.
        return {};
    }
    // The start piece carries its own trailing punctuation and spacing, so nothing is added
    // between it and the count.
    std::string message(text(TextKey::EndMessageStart, language));
    // Plain decimal digits, with a leading '-' for a negative count. For example, 12 in German
    // gives "Datenübertragung beendet. 12 Datensätze übertragen."
    message += std::to_string(count);
    // The end piece begins with a space, which separates the count from the following words.
    message += text(TextKey::EndMessageEnd, language);
    // Built fresh on each call from the two table texts and the count.
    return message;
}

} // namespace korvex::core
