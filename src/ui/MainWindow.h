#pragma once

#include "app/WindowState.h"
#include "source/Connection.h"
#include "source/TableCatalogue.h"

#include <QMainWindow>

#include <memory>
#include <string>

namespace korvex::core {
class Error;
}

namespace korvex::ui {

struct WindowControls;
struct WindowMenu;

// The program's one main window: it shows the definition in its controls and forwards each user
// event to the headless code, then shows the results and the enabled states of WindowState.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `language` is the value of the settings file ("DEUTSCH", "ENGLISH" or anything a hand may have
    // written there).
    explicit MainWindow(std::string language, QWidget* parent = nullptr);
    ~MainWindow() override;

    const std::string& language() const { return m_language; }
    const app::WindowState& state() const { return m_state; }

    // The font every caption of both languages is measured to fit in.
    static QFont captionFont();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectFileMenu();
    void connectOptionsMenu();
    void connectSqlMenu();
    void connectButtons();
    void connectLists();
    void setUpTabOrder();

    void definitionNew();
    void chooseDataSource();
    void connectSource();
    void listTables();
    void fillAddressFields();
    void fillPreferredAddresses();
    void disconnectSource();
    void chooseTable();
    void link();
    void unlink();
    void combine();
    void showSqlMenu(const QPoint& position);
    void appendToStatement(const QString& text);

    app::ListSelection selection() const;
    void showStatus(bool connected);
    void applyState();
    void showLaterVersion();
    void reportError(const core::Error& error);

    std::string m_language;
    app::WindowState m_state;
    source::Connection m_connection;
    source::TableCatalogue m_catalogue;
    std::unique_ptr<WindowControls> m_controls;
    std::unique_ptr<WindowMenu> m_menu;
};

} // namespace korvex::ui
