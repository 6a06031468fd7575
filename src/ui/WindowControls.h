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
// typed access to those the window's operations use.
struct WindowControls {
    explicit WindowControls(QWidget& client);

    // The controls that take the keyboard focus, in the order the layout reads: top to bottom, then
    // left to right (those in a frame by their place in the window).
    QList<QWidget*> tabOrder() const;

    QWidget* client;
    PictureBox* picture5;
    PictureBox* picture3;
    PictureBox* picture4;
    PictureBox* picture1;
    PictureBox* picture2;
    QFrame* line1;
    QFrame* line2;
    QComboBox* combo2;
    QLineEdit* text2;
    QLineEdit* text3;
    QLabel* label7;
    QPushButton* command1;
    QPushButton* command2;
    QLabel* label21;
    QListWidget* list1;
    QListWidget* list2;
    QListWidget* list3;
    QListWidget* list4;
    QPushButton* command3;
    QPushButton* command14;
    QPushButton* command4;
    QPushButton* command11;
    QPushButton* command13;
    QLineEdit* text4;
    QLineEdit* text5;
    QPushButton* command10;
    QComboBox* combo1;
    QGroupBox* frame1;
    QRadioButton* option1;
    QRadioButton* option2;
    QRadioButton* option3;
    QLabel* label18;
    QLabel* label23;
    QPushButton* command5;
    QProgressBar* progressBar1;
    QFrame* frame2;
};

} // namespace korvex::ui
