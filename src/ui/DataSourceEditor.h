#pragma once

#include "source/DataSourceAdministration.h"
#include "ui/DataSourceTexts.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace korvex::ui {

// Edits one data source: its name (only while it is new), its driver among the installed ones and
// its keys as "key = value" rows, with the common keys offered. It does not block its parent.
class DataSourceEditor : public QDialog {
    Q_OBJECT

public:
    // `apply` writes what the editor holds and says whether it could; when it could not (it has
    // reported why), the editor stays open.
    using Apply = std::function<bool(const source::SourceDefinition& definition)>;

    // The keys the add button offers first.
    static const QStringList& commonKeys();

    // `existing` is the source as read; none for a new one.
    DataSourceEditor(const DataSourceTexts& texts, const std::vector<std::string>& drivers,
                     const std::optional<source::SourceDefinition>& existing, Apply apply, QWidget* parent);

    // What the editor holds: names and values without outer blanks, rows without a key left out.
    source::SourceDefinition definition() const;

private:
    void accept() override;
    void addKey();
    void appendRow(const QString& key, const QString& value);
    int rowOfKey(const QString& key) const;

    Apply m_apply;
    QLineEdit* m_name;
    QComboBox* m_driver;
    QTableWidget* m_keys;
    QComboBox* m_keyChoice;
};

} // namespace korvex::ui
