#pragma once

#include <QString>

#include <string_view>

namespace korvex::ui {

// The captions of the ODBC administration dialog and its editor, taken from the text catalogue:
// German unless the language is "ENGLISH" (as the error texts do).
struct DataSourceTexts {
    QString title;
    QString nameColumn;
    QString driverColumn;
    QString scopeColumn;
    QString userScope;
    QString systemScope;
    QString readOnly;
    QString add;
    QString edit;
    QString remove;
    QString test;
    QString close;
    QString userName;
    QString password;
    QString confirmRemove; // %1: the data source
    QString testSucceeded; // %1: the data source, %2 and %3: the database system's name and version

    QString addTitle;
    QString editTitle; // %1: the data source
    QString nameLabel;
    QString driverLabel;
    QString keysLabel;
    QString keyColumn;
    QString valueColumn;
    QString addKey;
    QString removeKey;
    QString ok;
    QString cancel;
};

DataSourceTexts dataSourceTexts(std::string_view language);

} // namespace korvex::ui
