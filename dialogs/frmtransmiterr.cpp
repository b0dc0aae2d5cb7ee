/*
 * Describes the Transmit Error dialog as data for WiringDialog: its size, three bold labels, the
 * transmit picture and the Return button's place, all in twips.
 */
#include "frmtransmiterr.h"

namespace {

const WiringDialog::Form TransmitErr{
    "Transmit Error",
    5196,
    5568,
    {{
        // name, text, left, top, width, height, Arial bold points
        {"Label1", "Subject:", 240, 360, 1452, 492, 12.0},
        {"Label2", "1. Please remove the wire you use to connect the SET and GND pins.", 240, 720,
         4812, 492, 10.8},
        {"Label3", "2. Reset the Zarnel.", 240, 1320, 4812, 372, 10.8},
    }},
    WiringDialog::TransmitPicture, // Image1
    360,
    1440,
    4080, // Command1
    4440,
};

} // namespace

frmTransmitErr::frmTransmitErr() : WiringDialog(TransmitErr) {}

void frmTransmitErr::showModal()
{
    // Built on the stack, so the dialog is destroyed as soon as exec returns.
    frmTransmitErr dialog;
    dialog.exec();
}
