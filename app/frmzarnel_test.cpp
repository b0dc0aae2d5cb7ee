// Test mode: sending once or repeatedly, the echo, and the two Clear buttons.

#include "frmzarnel.h"

void frmZarnel::cmdTransmit_Click() {}

void frmZarnel::optSendWith_Click(qint16 Index)
{
    Q_UNUSED(Index)
}

void frmZarnel::cmdSend_Click() {}

void frmZarnel::cmdAutoSend_Click() {}

void frmZarnel::cmdSet_Click() {}

void frmZarnel::cmdStop_Click() {}

void frmZarnel::Timer1_Timer() {}

void frmZarnel::cmdClearSend_Click() {}

void frmZarnel::Command1_Click() {}
