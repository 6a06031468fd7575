// The program's icon: the desktop's installed one where its theme has it, else the one built in, so
// that every window shows it.
#include "ui/WindowProgram.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// A hicolor theme under `base` that holds one 48 px korvex icon of a single colour; whether it was written.
bool writeThemeIcon(const QString& base, const QColor& colour) {
    const QString theme = base + QStringLiteral("/hicolor");
    QFile index(theme + QStringLiteral("/index.theme"));
    if (!QDir().mkpath(theme + QStringLiteral("/48x48/apps")) || !index.open(QIODevice::WriteOnly)) {
        return false;
    }
    index.write("[Icon Theme]\nName=hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    index.close();
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture.save(theme + QStringLiteral("/48x48/apps/korvex.png"));
}

} // namespace

class WindowIconTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void withoutAnInstalledIconTheWindowShowsTheBuiltInOne();
    void theDesktopsInstalledIconComesFirst();

private:
    // Each test's own theme folder, so that only its own icons are installed.
    std::unique_ptr<QTemporaryDir> m_themes;
};

void WindowIconTest::init() {
    m_themes = std::make_unique<QTemporaryDir>();
    QVERIFY(m_themes->isValid());
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setThemeSearchPaths({m_themes->path()});
    QApplication::setWindowIcon(QIcon());
}

void WindowIconTest::withoutAnInstalledIconTheWindowShowsTheBuiltInOne() {
    korvex::ui::prepareApplicationStyle();
    const QWidget window;
    const QIcon icon = window.windowIcon();
    QVERIFY(!icon.isNull());
    // Compared as the pixmap holds it: premultiplied, which rounds the edges' half-transparent pixels.
    const auto format = QImage::Format_ARGB32_Premultiplied;
    const QImage builtIn = QImage(QStringLiteral(":/icons/korvex.png")).convertToFormat(format);
    QCOMPARE(builtIn.size(), QSize(128, 128));
    QCOMPARE(icon.pixmap(QSize(128, 128)).toImage().convertToFormat(format), builtIn);
    QCOMPARE(icon.pixmap(QSize(48, 48)).size(), QSize(48, 48));
}

void WindowIconTest::theDesktopsInstalledIconComesFirst() {
    QVERIFY(writeThemeIcon(m_themes->path(), Qt::red));
    korvex::ui::prepareApplicationStyle();
    const QWidget window;
    const QImage shown = window.windowIcon().pixmap(QSize(48, 48)).toImage();
    QCOMPARE(shown.size(), QSize(48, 48));
    QCOMPARE(shown.pixelColor(24, 24), QColor(Qt::red));
}

QTEST_MAIN(WindowIconTest)
#include "WindowIconTest.moc"
