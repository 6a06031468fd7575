#pragma once

#include <QDialog>

#include <functional>
#include <string_view>

class QLineEdit;

namespace korvex::ui {

// "verknüpfte Felder bearbeiten": edits one link entry by hand. It does not block the main window.
class LinkEditDialog : public QDialog {
    Q_OBJECT

public:
    // `replace` puts the edited text in place of the link entry selected at that moment; false when
    // it cannot now (a run is going), and the dialog stays open.
    using Replace = std::function<bool(const QString& entry)>;

    LinkEditDialog(const QString& entry, std::string_view language, Replace replace, QWidget* parent);

private:
    void accept() override;

    Replace m_replace;
    QLineEdit* m_text;
};

} // namespace korvex::ui
