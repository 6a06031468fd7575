#pragma once

#include "source/DataSourceAdministration.h"
#include "ui/DataSourceTexts.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace korvex::core {
class Error;
}

namespace korvex::ui {

class Dialogs;

// "ODBC-Verwaltung": the user and system data sources with their drivers; adds, edits and removes
// data sources in the files this user may write, and tests a connection. System sources in a file
// the user cannot write are shown read-only. Message boxes go through `dialogs`.
class DataSourceDialog : public QDialog {
    Q_OBJECT

public:
    // `language` is "DEUTSCH" or "ENGLISH"; anything else shows German captions.
    DataSourceDialog(Dialogs& dialogs, const std::string& language, QWidget* parent = nullptr);

    // Lists the data sources anew, keeping the selection where the source is still there.
    void refresh();

private:
    std::optional<source::ListedSource> selected() const;
    void select(const std::string& name, source::SourceScope scope);
    void updateButtons();
    void addSource();
    void editSource();
    void removeSource();
    void testSource();
    void openEditor(const std::optional<source::SourceDefinition>& existing, source::SourceScope scope);
    // Adds `edited`, or writes what changed since `existing` was read; false when refused (and shown).
    bool apply(const std::optional<source::SourceDefinition>& existing, source::SourceScope scope,
               const source::SourceDefinition& edited);
    void reportError(const core::Error& error);

    Dialogs& m_dialogs;
    std::string m_language;
    DataSourceTexts m_texts;
    std::vector<source::ListedSource> m_sources; // in the rows' order
    QTreeWidget* m_list;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_remove;
    QPushButton* m_test;
};

} // namespace korvex::ui
