#pragma once

#include <QGuiApplication>

namespace korvex::ui {

// The busy cursor while the window waits on something outside it; restored however the wait ends, so a
// failure is shown with the ordinary cursor.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace korvex::ui
