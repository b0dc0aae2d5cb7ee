#pragma once

// How much memory this process holds in RAM.

#include <QtGlobal>

// Resident set size (VmRSS of /proc/self/status) in kB; -1 where it cannot be read.
qint64 ResidentKb();
