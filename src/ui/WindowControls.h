#pragma once

#include <QList>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace korvex::ui {

class PictureBox;

// Every control of the main window's layout, created in `client` with its name as object name, and
// typed access, named by role, to those the window's operations use; the comments give the object
// names.
struct WindowControls {
    explicit WindowControls(QWidget& client);

    // The controls that take the keyboard focus, in the order the layout reads: top to bottom, then
    // left to right (those in a frame by their place in the window).
    QList<QWidget*> tabOrder() const;

    QWidget* client;
    PictureBox* newIcon;                // Picture5
    PictureBox* loadIcon;               // Picture3
    PictureBox* saveIcon;               // Picture4
    PictureBox* logo;                   // Picture1
    PictureBox* panelLogo;              // Picture2
    QFrame* toolbarTopLine;             // Line1
    QFrame* toolbarBottomLine;          // Line2
    QComboBox* dataSourceBox;           // Combo2
    QLineEdit* userNameBox;             // Text2
    QLineEdit* passwordBox;             // Text3
    QLabel* connectionStatusLabel;      // Label7
    QPushButton* connectButton;         // Command1
    QPushButton* disconnectButton;      // Command2
    QLabel* tableCountLabel;            // Label21
    QListWidget* tableList;             // List1
    QListWidget* columnList;            // List2
    QListWidget* addressFieldList;      // List3
    QListWidget* linkList;              // List4
    QPushButton* linkButton;            // Command3
    QPushButton* combineButton;         // Command14
    QPushButton* unlinkButton;          // Command4
    QPushButton* categoryRulesButton;   // Command11
    QPushButton* previewButton;         // Command13
    QLineEdit* statementBox;            // Text4
    QLineEdit* archiveBox;              // Text5
    QPushButton* archiveChooserButton;  // Command10
    QComboBox* preferredAddressBox;     // Combo1
    QGroupBox* optionsFrame;            // Frame1
    QRadioButton* deleteExistingOption; // Option1
    QRadioButton* updateKeepOption;     // Option2
    QRadioButton* updateClearOption;    // Option3
    QLabel* recordCountLabel;           // Label18
    QLabel* transferStatusLabel;        // Label23
    QPushButton* runButton;             // Command5
    QProgressBar* progressBar;          // ProgressBar1
    QFrame* startPanel;                 // Frame2
};

} // namespace korvex::ui
