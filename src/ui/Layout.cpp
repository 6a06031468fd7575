/*
 * Keeps the main window's controls as one constant table, each with its kind, a place in twips,
 * and an optional parent and default text, and hands that table out unchanged. Each entry with a
 * parent follows it: the option buttons come after Frame1, and Picture2 and Label17 come after
 * Frame2. Their coordinates are relative to that parent, so Picture2 and Label17 land where
 * Picture1 and Label16 do, since Frame2 starts 480 twips down. The toolbar lines start 11910 - 150
 * = 11760 twips wide, the same 784 pixels that resizeEvent gives them at the initial client width.
 */
#include "ui/Layout.h"

#include <algorithm>
#include <array>

namespace korvex::ui {

namespace {

using K = ControlKind;

// Lines span the client area; their right end follows the window's width (MainWindow::resizeEvent).
constexpr Placement kLayout[] = {
    {"Picture5", K::Picture, 120, 80, 160, 200},
    {"Picture3", K::Picture, 480, 80, 240, 200},
    {"Picture4", K::Picture, 840, 80, 220, 210},
    {"Line1", K::HorizontalLine, 0, 0, 11910 - 150, 30},
    {"Line2", K::HorizontalLine, 0, 360, 11910 - 150, 30},
    {"Line3", K::VerticalLine, 0, 50, 30, 250},
    {"Line4", K::VerticalLine, 1200, 50, 30, 250},
    {"Label3", K::Label, 120, 600, 1455, 255},
    {"Combo2", K::Combo, 1680, 480, 2450, 315},
    {"Label4", K::Label, 120, 960, 1215, 255},
    {"Text2", K::LineEdit, 1680, 840, 2175, 285},
    {"Label5", K::Label, 120, 1320, 1215, 255},
    {"Text3", K::Password, 1680, 1200, 2175, 285},
    {"Label6", K::Label, 120, 1680, 1215, 255, {}, "Status"},
    {"Label7", K::Label, 1680, 1680, 2415, 255},
    {"Command1", K::Button, 120, 2040, 1815, 375},
    {"Command2", K::Button, 2040, 2040, 1815, 375},
    {"Picture1", K::Picture, 9720, 600, 1575, 1575},
    {"Label16", K::Label, 9480, 2280, 2415, 255, {}, "Korvex Version {version}"},
    {"Label1", K::Label, 120, 2520, 735, 255},
    {"Label21", K::Label, 1320, 2520, 615, 255, {}, "0"},
    {"List1", K::List, 120, 2760, 1935, 2010},
    {"Label2", K::Label, 2160, 2520, 1215, 255},
    {"List2", K::List, 2160, 2760, 1935, 2010},
    {"Label8", K::Label, 4200, 2520, 1815, 255},
    {"List3", K::List, 4200, 2760, 1935, 2010},
    {"Label9", K::Label, 6240, 2520, 1575, 255},
    {"List4", K::List, 6240, 2760, 3855, 2010},
    {"Command3", K::Button, 10200, 2760, 1695, 375},
    {"Command14", K::Button, 10200, 3240, 1695, 375},
    {"Command4", K::Button, 10200, 3720, 1695, 375},
    {"Command11", K::Button, 10200, 4440, 1695, 375},
    {"Command13", K::Button, 10200, 5160, 1215, 375},
    {"Label15", K::Label, 120, 4800, 1215, 255, {}, "SQL Statement"},
    {"Text4", K::LineEdit, 120, 5040, 9975, 495},
    {"Label14", K::Label, 120, 5640, 1935, 255},
    {"Text5", K::LineEdit, 2160, 5640, 7935, 285},
    {"Command10", K::Button, 10200, 5640, 255, 255, {}, "..."},
    {"Label11", K::Label, 120, 6000, 2055, 255},
    {"Combo1", K::Combo, 2160, 6000, 2775, 315},
    {"Frame1", K::GroupBox, 5040, 6000, 5055, 1095},
    // The option buttons sit in the frame, placed relative to it. Their rows begin below the frame's
    // caption and frame line and are 270 twips high instead of 375, so that neither is covered.
    {"Option2", K::Radio, 120, 240, 4815, 270, "Frame1"},
    {"Option3", K::Radio, 120, 510, 4815, 270, "Frame1"},
    {"Option1", K::Radio, 120, 780, 2655, 270, "Frame1"},
    {"Label22", K::Label, 1920, 7320, 495, 255, {}, "Status:"},
    {"Label23", K::Label, 2520, 7320, 9255, 255},
    {"Command5", K::Button, 120, 7560, 1215, 375},
    {"Label12", K::Label, 1560, 7680, 255, 255, {}, "0%"},
    {"ProgressBar1", K::ProgressBar, 1920, 7680, 8295, 255},
    {"Label13", K::Label, 10320, 7680, 495, 255, {}, "100%"},
    {"Label19", K::Label, 10800, 7680, 135, 255, {}, "("},
    {"Label18", K::Label, 10920, 7680, 495, 255},
    {"Label20", K::Label, 11520, 7680, 135, 255, {}, ")"},
    // The start panel covers everything below the toolbar band.
    {"Frame2", K::Panel, 0, 480, 11895, 8415},
    {"Picture2", K::Picture, 9720, 120, 1575, 1575, "Frame2"},
    {"Label17", K::Label, 9480, 1800, 2415, 255, "Frame2", "Korvex Version {version}"},
};

} // namespace

QRect toPixels(const Placement& placement) {
    // Converts each value on its own, rounding to the nearest pixel: Label3 at 120, 600 with size
    // 1455 × 255 twips becomes 8, 40 with size 97 × 17 pixels, since (1455 + 7) / 15 = 97.
    return {toPixels(placement.left), toPixels(placement.top), toPixels(placement.width), toPixels(placement.height)};
}

std::span<const Placement> mainWindowLayout() {
    // A span over the static array, valid for the whole program and in table order, so a parent is
    // always met before its children.
    return kLayout;
}

} // namespace korvex::ui
