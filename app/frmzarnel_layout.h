#pragma once

// The main window's layout: one row per control, in twips, as designed for 12 twips to the
// pixel. Left and Top count from the inside top-left corner of the container ("window" is
// the client area). Tab is the control's position in the keyboard order.

#include <QFont>
#include <QString>
#include <vector>

struct ControlPlacement
{
    const char *name;
    const char *container;
    int left;
    int top;
    int width;
    int height;
    const char *fontFamily; // nullptr: the window's font
    double fontPoints;
    bool bold;
    int tab;
};

const std::vector<ControlPlacement> &FrmZarnelLayout();

// The font of the window and of every control without a font of its own.
QFont FrmZarnelFont();

// The client area, in twips.
inline constexpr int FrmZarnelWidthTwips = 6408;
inline constexpr int FrmZarnelHeightTwips = 7200;
