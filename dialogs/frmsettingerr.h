#pragma once

#include "wiringdialog.h"

// "Setting Error": the modem is not in configuration mode; asks for a wire between SET and
// GND and a reset.
class frmSettingErr : public WiringDialog
{
    Q_OBJECT

public:
    frmSettingErr();

    // Shows a fresh dialog modally, without an owner, and returns once it is closed.
    static void showModal();
};
