#pragma once

// The main window's controls in one table, one row per control: where its pointer lives
// (and so its type), its design name and caption, its container, place and size, font,
// keyboard position and the name assistive technology reads. Places are in twips, as
// designed for 12 twips to the pixel, counted from the inside top-left corner of the
// container; Tab is the control's position in the keyboard order.

#include <QFont>
#include <vector>

class frmZarnel;
class QLabel;
class QWidget;

struct ControlRow
{
    // Makes the control as a child of the window, stores it in its member and returns it.
    using Create = QWidget *(*)(frmZarnel &form, const char *caption);
    using Find = QWidget *(*)(const frmZarnel &form);
    using FindLabel = QLabel *(*)(const frmZarnel &form);
    struct Slot
    {
        Create make;
        Find find;
    };

    struct Twips
    {
        int left;
        int top;
        int width;
        int height;
    };
    struct DesignFont
    {
        const char *family; // nullptr: the window's font
        double points;
        bool bold;
    };

    Slot control;
    const char *name;
    const char *caption; // nullptr: none
    Find container;      // nullptr: the window
    Twips place;
    DesignFont font;
    int tab;
    const char *accessibleName; // nullptr: a frame or label, read through what it holds
    FindLabel label;            // the label shown beside the control, if it has one
};

const std::vector<ControlRow> &FrmZarnelControls();

// The font of the window and of every control without a font of its own.
QFont FrmZarnelFont();

// The client area, in twips.
inline constexpr int FrmZarnelWidthTwips = 6408;
inline constexpr int FrmZarnelHeightTwips = 7200;
