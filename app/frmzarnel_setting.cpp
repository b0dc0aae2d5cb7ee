// Setting mode: the configuration-mode probe, Read Status, the Set buttons, Save & Exit.

#include "frmzarnel.h"

void frmZarnel::cmdSetting_Click() {}

void frmZarnel::cmdCheckSetPin_Click() {}

void frmZarnel::cmdDiag_Click() {}

void frmZarnel::cmdSetMode_Click() {}

void frmZarnel::cmdSetBD_Click() {}

void frmZarnel::cmdSetCH_Click() {}

void frmZarnel::cmdSetPN_Click() {}

void frmZarnel::cmdSave_Exit_Click() {}
