#pragma once

#include <QMessageBox>
#include <QString>

#include <deque>
#include <utility>
#include <vector>

namespace korvex::ui {

// The one way the window shows message boxes and file dialogs; the main window owns one. Tests
// answer them in advance with setNextAnswer and setNextFileName, so that nothing waits on a modal
// loop, and read the messages shown since clearMessages.
class Dialogs {
public:
    struct Message {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QString detail; // the driver's or the system's own words, shown as the detailed text
    };

    QMessageBox::StandardButton show(QWidget* parent, const Message& message,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // Shows `message` in a box that does not wait for an answer: what follows goes on at once.
    void notify(QWidget* parent, const Message& message);

    // The chosen file, or an empty text when the dialog was cancelled. `filter` is in the
    // "description|pattern" form of the definition file dialogs.
    QString openFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder = {});
    // Asks before an existing file is overwritten. A name typed without a suffix gets `defaultSuffix`
    // (without its dot), before that question is asked.
    QString saveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder = {},
                         const QString& defaultSuffix = {});

    // The answer of the next message box, which is then not shown. Answers queue up in order.
    void setNextAnswer(QMessageBox::StandardButton answer);
    // The result of the next file dialog, which is then not shown; an empty text answers "cancel".
    // Names queue up in order.
    void setNextFileName(const QString& fileName);

    // From now on a box or dialog without a prepared answer is not shown either: a box answers
    // NoButton, a file dialog "cancel", and unanswered() counts them. For tests, which must never
    // wait on a modal loop.
    void answerOnly() { m_answerOnly = true; }
    int unanswered() const { return m_unanswered; }

    const std::vector<Message>& messages() const { return m_shown; }
    // The title and filter of the file dialog asked for last, answered or not.
    const std::pair<QString, QString>& lastFileDialog() const { return m_lastFileDialog; }
    void clearMessages() { m_shown.clear(); }

private:
    QString takeFileName();
    bool unattended();
    void record(const Message& message);

    std::deque<QMessageBox::StandardButton> m_answers;
    std::deque<QString> m_fileNames;
    std::vector<Message> m_shown;
    std::pair<QString, QString> m_lastFileDialog;
    bool m_answerOnly = false;
    int m_unanswered = 0;
};

} // namespace korvex::ui
