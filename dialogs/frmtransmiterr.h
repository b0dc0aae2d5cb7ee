#pragma once

#include "wiringdialog.h"

// "Transmit Error": the modem is still in configuration mode; asks for the SET-GND wire to
// be removed and the modem reset.
class frmTransmitErr : public WiringDialog
{
    Q_OBJECT

public:
    frmTransmitErr();

    // Shows a fresh dialog modally, without an owner, and returns once it is closed.
    static void showModal();
};
