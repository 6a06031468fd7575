/*
 * Routes the window's message boxes and file dialogs through one object. show and the two
 * file-name methods first take a queued answer. Failing that, in answer-only mode they return
 * NoButton or an empty name without showing anything, and otherwise they open a real modal dialog.
 * Each message passes through record, which keeps the last 100 or fewer. notify never waits, so it
 * takes no queued answer and counts nothing as unanswered.
 */
#include "ui/Dialogs.h"

#include <QFileDialog>

namespace korvex::ui {

namespace {

// "*.def (Korvex-Definitionsdateien)|*.def" becomes Qt's "*.def (Korvex-Definitionsdateien) (*.def)".
QString qtFilter(const QString& filter) {
    // A filter without a bar is passed on unchanged.
    const auto bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        return filter;
    }
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

} // namespace

QMessageBox::StandardButton Dialogs::show(QWidget* parent, const Message& message,
                                          QMessageBox::StandardButtons buttons) {
    record(message);
    // A queued answer is used even outside answer-only mode. The message is still recorded.
    if (!m_answers.empty()) {
        const QMessageBox::StandardButton answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    if (unattended()) {
        return QMessageBox::NoButton;
    }
    QMessageBox box(message.icon, message.title, message.text, buttons, parent);
    box.setDetailedText(message.detail);
    // exec returns the clicked button's StandardButton value as an int.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void Dialogs::notify(QWidget* parent, const Message& message) {
    record(message);
    // This returns before unattended is reached, so notifications never raise the unanswered
    // count.
    if (m_answerOnly) {
        return; // nothing waits on it, so no answer is missing
    }
    auto* box = new QMessageBox(message.icon, message.title, message.text, QMessageBox::Ok, parent);
    box->setDetailedText(message.detail);
    // Deleted when closed and not modal, so the caller goes on at once and no box is left behind.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void Dialogs::record(const Message& message) {
    // Only the last few matter to a reader; a long session must not collect every box it showed.
    if (m_shown.size() >= 100) {
        m_shown.erase(m_shown.begin());
    }
    m_shown.push_back(message);
}

QString Dialogs::openFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder) {
    // Recorded before any answer is taken, so lastFileDialog also shows dialogs that were answered
    // from the queue.
    m_lastFileDialog = {title, filter};
    if (!m_fileNames.empty()) {
        return takeFileName();
    }
    if (unattended()) {
        return {};
    }
    return QFileDialog::getOpenFileName(parent, title, folder, qtFilter(filter));
}

QString Dialogs::saveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder,
                              const QString& defaultSuffix) {
    m_lastFileDialog = {title, filter};
    if (!m_fileNames.empty()) {
        return takeFileName();
    }
    if (unattended()) {
        return {};
    }
    QFileDialog dialog(parent, title, folder, qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // A cancelled dialog, or one that returns no file, gives the same empty text as cancelling the
    // open dialog.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void Dialogs::setNextAnswer(QMessageBox::StandardButton answer) {
    m_answers.push_back(answer);
}

void Dialogs::setNextFileName(const QString& fileName) {
    m_fileNames.push_back(fileName);
}

// Counts each dialog it suppresses. The callers use it only after the queue turned out empty, so
// only the dialogs left without an answer are counted.
bool Dialogs::unattended() {
    if (m_answerOnly) {
        ++m_unanswered;
    }
    return m_answerOnly;
}

QString Dialogs::takeFileName() {
    // Callers check that the queue is not empty before calling this.
    QString fileName = m_fileNames.front();
    m_fileNames.pop_front();
    return fileName;
}

} // namespace korvex::ui
