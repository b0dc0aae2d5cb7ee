#pragma once

// The rules that the main window's controls obey whenever no handler runs: the connection
// state, the three modes, the three rows of the auto-send buttons.

#include <QStringList>

class frmZarnel;

// One line per broken rule; empty when the window is consistent. lossPossible: the device
// may have gone away since the port was opened, so a closed port with the controls still
// connected is allowed (they stand so until Close).
QStringList WindowStateProblems(const frmZarnel &form, bool lossPossible);
