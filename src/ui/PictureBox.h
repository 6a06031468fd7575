#pragma once

#include <QLabel>

namespace korvex::ui {

// A picture that acts when clicked with the left mouse button, like the toolbar icons and logos.
class PictureBox : public QLabel {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace korvex::ui
