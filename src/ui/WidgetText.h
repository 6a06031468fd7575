#pragma once

// Small conversions between the window's widgets and the headless code's texts, shared by the main
// window's parts.
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace korvex::ui {

// The text of the selected line; empty when no line is selected.
inline QString selectedText(const QListWidget* list) {
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

inline std::string toStd(const QString& text) {
    return text.toStdString();
}

inline QStringList toQStringList(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts) {
        list.append(QString::fromStdString(text));
    }
    return list;
}

// Adds entries to an editable combo box the way a list box's AddItem does: the text shown stays.
inline void appendKeepingText(QComboBox* combo, const QStringList& entries) {
    const QString text = combo->currentText();
    combo->addItems(entries);
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    combo->setEditText(text);
}

} // namespace korvex::ui
