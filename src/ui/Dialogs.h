#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>
#include <vector>

namespace korvex::ui {

// The one way the window shows message boxes and file dialogs. Tests answer them in advance with
// setNextAnswer and setNextFileName, so that nothing waits on a modal loop; every message shown (or
// answered) is kept for them to read.
class Dialogs {
public:
    struct Message {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QString detail; // the driver's or the system's own words, shown as the detailed text
    };

    static QMessageBox::StandardButton show(QWidget* parent, const Message& message,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // The chosen file, or an empty text when the dialog was cancelled. `filter` is in the
    // "description|pattern" form of the definition file dialogs.
    static QString openFileName(QWidget* parent, const QString& title, const QString& filter,
                                const QString& folder = {});
    // Asks before an existing file is overwritten.
    static QString saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                const QString& folder = {});

    // The answer of the next message box, which is then not shown.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    // The result of the next file dialog, which is then not shown; an empty text answers "cancel".
    static void setNextFileName(const QString& fileName);

    static const std::vector<Message>& messages();
    static void clearMessages();

private:
    static std::optional<QMessageBox::StandardButton> takeNextAnswer();
    static std::optional<QString> takeNextFileName();
};

} // namespace korvex::ui
