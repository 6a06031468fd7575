#include "ui/SystemInfoDialog.h"

#include "carddav/CardDavClient.h"
#include "carddav/Url.h"

#include "core/Error.h"
#include "david/DavidServer.h"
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
    box->setMinimumWidth(std::max(box->minimumWidth(), box->fontMetrics().horizontalAdvance(text) + 16));
    box->setCursorPosition(0);
}

} // namespace

SystemInfoDialog::SystemInfoDialog(david::DavidApi& api, const std::string& archive,
                                   const core::EnvironmentLookup& environment, const ReportError& report,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SystemInfoDialog"));
    setWindowTitle(QStringLiteral("Systeminformation"));
    setAttribute(Qt::WA_DeleteOnClose);

    QLineEdit* version = readOnlyBox("Text1", this);
    version->setText(QStringLiteral("1.07"));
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
    layout->addWidget(ok, 4, 1, Qt::AlignRight);
    QLineEdit* server = nullptr;
    if (carddav::isCollectionUrl(archive)) {
        server = readOnlyBox("Text4", this);
        layout->addWidget(new QLabel(QStringLiteral("CardDAV:"), this), 3, 0);
        layout->addWidget(server, 3, 1);
    }

    try {
        const std::unique_ptr<david::ArchiveSession> session = david::logon(api);
        showWhole(description, fromUtf8(api.Description()));
        showWhole(user, fromUtf8(session->User()));
        session->Logoff();
        if (server != nullptr) {
            carddav::CardDavClient client(carddav::ConnectionSettings::fromEnvironment(environment));
            const std::string said = client.serverDescription(archive);
            showWhole(server, fromUtf8(said.empty() ? archive : said + " (" + archive + ")"));
        }
    } catch (const core::Error& error) {
        report(error);
    }
}

} // namespace korvex::ui
