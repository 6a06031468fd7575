#pragma once

#include <QRect>

#include <span>
#include <string_view>

namespace korvex::ui {

// What a control of the main window is.
enum class ControlKind {
    Label,
    Button,
    List,
    LineEdit,
    Password,
    Combo,
    Radio,
    Picture,
    ProgressBar,
    GroupBox,
    Panel,
    HorizontalLine,
    VerticalLine,
};

// One control of the main window: its name, kind and place in twips (1/1440 inch) within its parent,
// and the text it shows in both languages (language-dependent captions are set later).
struct Placement {
    std::string_view name;
    ControlKind kind;
    int left;
    int top;
    int width;
    int height;
    std::string_view parent = {}; // empty: the client area
    std::string_view text = {};
};

// The window's fixed layout was designed at 15 twips per pixel; Qt's high-DPI scaling does the rest.
constexpr int kTwipsPerPixel = 15;

constexpr int toPixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

QRect toPixels(const Placement& placement);

// The client area: 11910 × 8025 twips.
constexpr int kClientWidth = toPixels(11910);
constexpr int kClientHeight = toPixels(8025);
// The toolbar lines end this far before the client area's right edge.
constexpr int kLineRightMargin = toPixels(150);

// Every control of the main window, parents before their children.
std::span<const Placement> mainWindowLayout();

} // namespace korvex::ui
