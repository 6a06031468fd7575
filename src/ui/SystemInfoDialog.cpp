/*
 * Builds an information dialog of read-only fields. The program version is filled in at once. The
 * constructor then opens a write session on the archive server to fill in the server's description
 * and the logged-on user, and closes that session. A fourth row is added only when the server can
 * describe the destination archive. Any core::Error from these calls is passed to the report
 * callback, and the fields already filled stay as they are.
 */
#include "ui/SystemInfoDialog.h"

#include "archive/Server.h"
#include "core/Error.h"
#include "core/Version.h"
#include "ui/Captions.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace korvex::ui {

namespace {

QLineEdit* readOnlyBox(const char* name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setMinimumWidth(280);
    return box;
}

// Wide enough to read the text whole, from its start.
void showWhole(QLineEdit* box, const QString& text) {
    box->setText(text);
    // The width grows to the text's pixel advance plus 16 but never drops below the minimum
    // already set.
    box->setMinimumWidth(std::max(box->minimumWidth(), box->fontMetrics().horizontalAdvance(text) + 16));
    // The cursor is put at 0 so that a text wider than the box shows its start.
    box->setCursorPosition(0);
}

} // namespace

SystemInfoDialog::SystemInfoDialog(archive::Server& api, const std::string& archive, const ReportError& report,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SystemInfoDialog"));
    setWindowTitle(QStringLiteral("Systeminformation"));
    setAttribute(Qt::WA_DeleteOnClose);

    QLineEdit* version = readOnlyBox("Text1", this);
    version->setText(fromUtf8(core::kVersion));
    QLineEdit* description = readOnlyBox("Text2", this);
    QLineEdit* user = readOnlyBox("Text3", this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    connect(ok, &QPushButton::clicked, this, &SystemInfoDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Korvex:"), this), 0, 0);
    layout->addWidget(version, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("David:"), this), 1, 0);
    layout->addWidget(description, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("David User:"), this), 2, 0);
    layout->addWidget(user, 2, 1);
    // Row 3 is left free for the archive's server line, which is added only when there is one.
    layout->addWidget(ok, 4, 1, Qt::AlignRight);

    try {
        const std::unique_ptr<archive::Session> session = api.open(archive::Access::Write);
        showWhole(description, fromUtf8(api.description()));
        showWhole(user, fromUtf8(session->user()));
        session->close();
        // An archive on a server: what that server says of itself.
        if (const auto said = api.describeArchive(archive)) {
            QLineEdit* server = readOnlyBox("Text4", this);
            layout->addWidget(new QLabel(fromUtf8(said->kind + ":"), this), 3, 0);
            layout->addWidget(server, 3, 1);
            showWhole(server, fromUtf8(said->text));
        }
    } catch (const core::Error& error) {
        report(error);
    }
}

} // namespace korvex::ui
