#pragma once

#include "definition/Definition.h"
#include "windowrules/CategoryRuleRows.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace korvex::core {
class Error;
}

namespace korvex::ui {

// "Kategorien zuordnen": one row per category of the catalogue, each a rule for when the category is
// set on a transferred item. The rows' reactions are CategoryRuleRows'; this dialog only shows them.
// It does not block the main window; a window too small for 32 rows scrolls.
class CategoryRulesDialog : public QDialog {
    Q_OBJECT

public:
    using Store = std::function<void(const definition::CategoryRules&)>;
    using ReportError = std::function<void(const core::Error&)>;

    // `names` are the catalogue's categories (one row each); `columns` the main window's column list.
    CategoryRulesDialog(const std::vector<std::string>& names, const std::vector<std::string>& columns,
                        const definition::CategoryRules& rules, const std::string& language, Store store,
                        const ReportError& report, QWidget* parent);

private:
    struct RowWidgets {
        QWidget* row;
        QCheckBox* check1;
        QComboBox* combo1;
        QComboBox* combo2;
        QLineEdit* text1;
        QComboBox* combo3;
        QCheckBox* check2;
    };

    RowWidgets makeRow(int k, const QString& name, const QStringList& columns, QWidget* parent);
    void connectRow(int k);
    void showRow(int k);
    void showRows();
    void accept() override;

    windowrules::CategoryRuleRows m_rows;
    std::vector<RowWidgets> m_widgets;
    Store m_store;
};

} // namespace korvex::ui
