#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace korvex::ui {

// What a definition says about telling records apart and removing what left the source.
struct KeyOptions {
    std::string keyColumn; // empty: items are found by their display name
    bool removeMissing = false;
    int removalLimitPercent = 10;

    bool operator==(const KeyOptions&) const = default;
};

// "Schlüssel und Entfernen": the key column, chosen from the columns the window lists (or typed, for
// a statement of its own), and the removal with its limit. The removal needs a key column.
class KeyOptionsDialog : public QDialog {
    Q_OBJECT

public:
    KeyOptionsDialog(const KeyOptions& current, const QStringList& columns, const std::string& language,
                     QWidget* parent);

    KeyOptions chosen() const;

private:
    void followKeyColumn();

    QComboBox* m_keyColumn;
    QCheckBox* m_removeMissing;
    QSpinBox* m_removalLimit;
};

} // namespace korvex::ui
