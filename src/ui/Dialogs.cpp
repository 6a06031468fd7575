#include "ui/Dialogs.h"

#include <QFileDialog>

namespace korvex::ui {

namespace {

std::optional<QMessageBox::StandardButton> nextAnswer;
std::optional<QString> nextFileName;
std::vector<Dialogs::Message> shown;

// "*.def (Korvex-Definitionsdateien)|*.def" becomes Qt's "*.def (Korvex-Definitionsdateien) (*.def)".
QString qtFilter(const QString& filter) {
    const auto bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        return filter;
    }
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

} // namespace

QMessageBox::StandardButton Dialogs::show(QWidget* parent, const Message& message,
                                          QMessageBox::StandardButtons buttons) {
    shown.push_back(message);
    if (const auto answer = takeNextAnswer()) {
        return *answer;
    }
    QMessageBox box(message.icon, message.title, message.text, buttons, parent);
    box.setDetailedText(message.detail);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString Dialogs::openFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder) {
    if (const auto fileName = takeNextFileName()) {
        return *fileName;
    }
    return QFileDialog::getOpenFileName(parent, title, folder, qtFilter(filter));
}

QString Dialogs::saveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder) {
    if (const auto fileName = takeNextFileName()) {
        return *fileName;
    }
    return QFileDialog::getSaveFileName(parent, title, folder, qtFilter(filter));
}

void Dialogs::setNextAnswer(QMessageBox::StandardButton answer) {
    nextAnswer = answer;
}

void Dialogs::setNextFileName(const QString& fileName) {
    nextFileName = fileName;
}

const std::vector<Dialogs::Message>& Dialogs::messages() {
    return shown;
}

void Dialogs::clearMessages() {
    shown.clear();
}

std::optional<QMessageBox::StandardButton> Dialogs::takeNextAnswer() {
    return std::exchange(nextAnswer, std::nullopt);
}

std::optional<QString> Dialogs::takeNextFileName() {
    return std::exchange(nextFileName, std::nullopt);
}

} // namespace korvex::ui
