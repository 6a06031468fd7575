#include "ui/TableScanProgress.h"
#include "core/Version.h"
#include "ui/Captions.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace korvex::ui {

TableScanProgress::TableScanProgress(QWidget* parent)
    : QWidget(parent, Qt::Tool), m_table(new QLabel(this)), m_count(new QLabel(QStringLiteral("0"), this)) {
    setObjectName(QStringLiteral("TableScanProgress"));
    setWindowTitle(QStringLiteral("Korvex ") + fromUtf8(core::kVersion));
    m_table->setObjectName(QStringLiteral("tableName"));
    m_count->setObjectName(QStringLiteral("tableCount"));
    m_table->setMinimumWidth(220);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tabellen werden eingelesen ........"), this), 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Tabelle:"), this), 1, 0);
    layout->addWidget(m_table, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Anzahl:"), this), 2, 0);
    layout->addWidget(m_count, 2, 1);
}

void TableScanProgress::showTable(const QString& name, qint64 count) {
    m_table->setText(name);
    m_count->setText(QString::number(count));
    // The scan runs on the window's thread: without this the texts would only paint after the last
    // table. Input waits, as a connect half done must not be disturbed.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace korvex::ui
