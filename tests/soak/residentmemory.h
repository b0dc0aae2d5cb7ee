#pragma once

// How much memory this process holds in RAM.

#include <QtGlobal>

// Resident set size (VmRSS of /proc/self/status) in kB; -1 where it cannot be read.
qint64 ResidentKb();

// What the C library's allocator has handed out and not got back, in kB: growth here is
// memory held, where resident memory also moves with fragmentation and returned pages. -1
// where the C library's allocator is not the one in use.
qint64 HeapInUseKb();
