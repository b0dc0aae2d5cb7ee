/*
 * Describes the Setting Error dialog as data for WiringDialog: its size, three bold labels, the
 * setting picture and the Return button's place, all in twips.
 */
#include "frmsettingerr.h"

namespace {

const WiringDialog::Form SettingErr{
    "Setting Error",
    5220,
    5520,
    {{
        // name, text, left, top, width, height, Arial bold points
        {"Label3", "Subject:", 120, 240, 1212, 372, 12.0},
        {"Label1", "1. Please use a wire to connect the SET and GND pins.", 120, 600, 5652, 372,
         9.6},
        {"Label2", "2. Reset the Zarnel.", 120, 960, 3612, 252, 9.6},
    }},
    WiringDialog::SettingPicture, // Image1
    360,
    1080,
    4080, // Command1
    4320,
};

} // namespace

frmSettingErr::frmSettingErr() : WiringDialog(SettingErr) {}

void frmSettingErr::showModal()
{
    // Built on the stack, so the dialog is destroyed as soon as exec returns.
    frmSettingErr dialog;
    dialog.exec();
}
