/*
 * Creates the main window's controls from the layout table and provides typed pointers to them.
 * createAll walks mainWindowLayout() in order. For each entry it makes the control with
 * makeControl, places it under the client or under the control named as its parent, and gives it
 * its name and geometry. The constructor then looks controls up by those names and loads the
 * toolbar and logo pictures. Because a parent is found by name, a parent's entry must come before
 * its children's entries in the table. tabOrder uses the same table to list the focusable controls
 * by their position in the client area.
 */
#include "ui/WindowControls.h"

#include "core/Version.h"
#include "ui/Captions.h"
#include "ui/Layout.h"
#include "ui/PictureBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>

#include <algorithm>

// The pictures live in a static library, whose resource initialiser no one would otherwise reference.
static void initIcons() {
    // This must run before any QPixmap loads a ":/icons" path, which is why the constructor calls
    // it first.
    Q_INIT_RESOURCE(icons);
}

namespace korvex::ui {

namespace {

QFrame* makeLine(QWidget* parent, QFrame::Shape shape) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QWidget* makePanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    // The start panel hides the working controls under it.
    panel->setAutoFillBackground(true);
    return panel;
}

QWidget* makePassword(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", whatever the style would use.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return edit;
}

QWidget* makeCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Entries are listed as the data source gives them; typing never adds one.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// Rows with room below the baseline: a row only as high as the font cut the underscore of
// "Angezeigter_Name".
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The row is at least the font height plus 3 pixels and never lower than the style's own
        // hint.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 3));
        return size;
    }
};

QWidget* makeList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    // The delegate is parented to the list and is freed with it.
    list->setItemDelegate(new RowDelegate(list));
    return list;
}

// The frame's line runs through the middle of its title, as the layout was designed for, and so
// stays clear of the first option button; Fusion would draw it below the title, across that button.
QWidget* makeGroupBox(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    // Half the font height is the top margin at which the frame line meets the middle of the
    // title.
    const int half = box->fontMetrics().height() / 2;
    box->setStyleSheet(QStringLiteral("QGroupBox { margin-top: %1px; border: 1px solid palette(mid); "
                                      "border-radius: 2px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }")
                           .arg(half));
    return box;
}

QWidget* makeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setValue(0);
    return bar;
}

QWidget* makeControl(const Placement& placement, QWidget* parent) {
    // The layout's text is UTF-8. The {version} placeholder is replaced in every control's text,
    // though only labels, buttons, radio buttons and group boxes show it.
    QString text = QString::fromUtf8(placement.text.data(), static_cast<qsizetype>(placement.text.size()));
    text.replace(QStringLiteral("{version}"), fromUtf8(core::kVersion));
    switch (placement.kind) {
    case ControlKind::Label:
        return new QLabel(text, parent);
    case ControlKind::Button:
        return new QPushButton(text, parent);
    case ControlKind::List:
        return makeList(parent);
    case ControlKind::LineEdit:
        return new QLineEdit(parent);
    case ControlKind::Password:
        return makePassword(parent);
    case ControlKind::Combo:
        return makeCombo(parent);
    case ControlKind::Radio:
        return new QRadioButton(text, parent);
    case ControlKind::Picture:
        return new PictureBox(parent);
    case ControlKind::ProgressBar:
        return makeProgressBar(parent);
    case ControlKind::GroupBox:
        return makeGroupBox(text, parent);
    case ControlKind::Panel:
        return makePanel(parent);
    case ControlKind::HorizontalLine:
        return makeLine(parent, QFrame::HLine);
    case ControlKind::VerticalLine:
        return makeLine(parent, QFrame::VLine);
    }
    // This is reached only for a kind outside the enum.
    return nullptr;
}

void createAll(QWidget& client) {
    for (const Placement& placement : mainWindowLayout()) {
        // An empty parent name means the client area itself; otherwise the parent is found among
        // the controls already created.
        QWidget* parent = placement.parent.empty() ? &client
                                                   : client.findChild<QWidget*>(QString::fromLatin1(
                                                         placement.parent.data(), qsizetype(placement.parent.size())));
        QWidget* control = makeControl(placement, parent);
        control->setObjectName(QString::fromLatin1(placement.name.data(), qsizetype(placement.name.size())));
        // Geometry is relative to the parent, so a control inside a frame is placed within that
        // frame.
        control->setGeometry(toPixels(placement));
    }
}

template <typename T>
T* named(const QWidget& client, const char* name) {
    // findChild searches recursively by object name and returns null when no child of type T has
    // that name.
    return client.findChild<T*>(QString::fromLatin1(name));
}

void setPicture(PictureBox* picture, const char* resource) {
    picture->setPixmap(QPixmap(QString::fromLatin1(resource)));
}

QPoint placeInClient(const QWidget* control, const QWidget* client) {
    // This gives the top-left corner in client coordinates, so that controls inside a frame
    // compare with those outside it.
    return control->mapTo(client, QPoint(0, 0));
}

} // namespace

WindowControls::WindowControls(QWidget& clientArea) : client(&clientArea) {
    // Resources are registered before createAll builds the controls and before setPicture loads
    // the images below.
    initIcons();
    createAll(clientArea);
    newIcon = named<PictureBox>(clientArea, "Picture5");
    loadIcon = named<PictureBox>(clientArea, "Picture3");
    saveIcon = named<PictureBox>(clientArea, "Picture4");
    logo = named<PictureBox>(clientArea, "Picture1");
    panelLogo = named<PictureBox>(clientArea, "Picture2");
    toolbarTopLine = named<QFrame>(clientArea, "Line1");
    toolbarBottomLine = named<QFrame>(clientArea, "Line2");
    dataSourceBox = named<QComboBox>(clientArea, "Combo2");
    userNameBox = named<QLineEdit>(clientArea, "Text2");
    passwordBox = named<QLineEdit>(clientArea, "Text3");
    connectionStatusLabel = named<QLabel>(clientArea, "Label7");
    connectButton = named<QPushButton>(clientArea, "Command1");
    disconnectButton = named<QPushButton>(clientArea, "Command2");
    tableCountLabel = named<QLabel>(clientArea, "Label21");
    tableList = named<QListWidget>(clientArea, "List1");
    columnList = named<QListWidget>(clientArea, "List2");
    addressFieldList = named<QListWidget>(clientArea, "List3");
    linkList = named<QListWidget>(clientArea, "List4");
    linkButton = named<QPushButton>(clientArea, "Command3");
    combineButton = named<QPushButton>(clientArea, "Command14");
    unlinkButton = named<QPushButton>(clientArea, "Command4");
    categoryRulesButton = named<QPushButton>(clientArea, "Command11");
    previewButton = named<QPushButton>(clientArea, "Command13");
    statementBox = named<QLineEdit>(clientArea, "Text4");
    archiveBox = named<QLineEdit>(clientArea, "Text5");
    archiveChooserButton = named<QPushButton>(clientArea, "Command10");
    preferredAddressBox = named<QComboBox>(clientArea, "Combo1");
    optionsFrame = named<QGroupBox>(clientArea, "Frame1");
    deleteExistingOption = named<QRadioButton>(clientArea, "Option1");
    updateKeepOption = named<QRadioButton>(clientArea, "Option2");
    updateClearOption = named<QRadioButton>(clientArea, "Option3");
    recordCountLabel = named<QLabel>(clientArea, "Label18");
    transferStatusLabel = named<QLabel>(clientArea, "Label23");
    runButton = named<QPushButton>(clientArea, "Command5");
    progressBar = named<QProgressBar>(clientArea, "ProgressBar1");
    startPanel = named<QFrame>(clientArea, "Frame2");

    // Both logos use the same picture.
    setPicture(newIcon, ":/icons/new.png");
    setPicture(loadIcon, ":/icons/open.png");
    setPicture(saveIcon, ":/icons/save.png");
    setPicture(logo, ":/icons/logo.png");
    setPicture(panelLogo, ":/icons/logo.png");
}

QList<QWidget*> WindowControls::tabOrder() const {
    QList<QWidget*> controls;
    for (const Placement& placement : mainWindowLayout()) {
        auto* control =
            client->findChild<QWidget*>(QString::fromLatin1(placement.name.data(), qsizetype(placement.name.size())));
        // Only controls whose focus policy includes TabFocus are kept, so labels and lines drop
        // out.
        if (control->focusPolicy() & Qt::TabFocus) {
            controls.append(control);
        }
    }
    // stable_sort keeps the layout table's order for controls at the same point. For example,
    // controls at (10, 40) and (200, 40) sort left first, and a control at y 30 comes before both.
    std::stable_sort(controls.begin(), controls.end(), [this](const QWidget* a, const QWidget* b) {
        const QPoint pa = placeInClient(a, client);
        const QPoint pb = placeInClient(b, client);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return controls;
}

} // namespace korvex::ui
