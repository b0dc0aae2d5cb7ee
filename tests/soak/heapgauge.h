#pragma once

// Heap in use as the soak judges it: what the process holds, without the caches that refill
// on demand and so make two readings minutes apart differ by a megabyte with nothing held.

#include <QString>
#include <QtGlobal>

// Heap in use (HeapInUseKb) once Qt's pixmap cache is emptied. The cache keeps up to its
// limit (10 MB) of pictures: the wiring dialogs' and the style's drawn pieces; it trims
// itself every 30 s, so they come and go. Emptying it leaves the window as it was: what is
// gone is drawn again when next shown. -1 where the heap cannot be read.
qint64 SettledHeapKb();

// glibc keeps up to 7 freed blocks of each of 64 sizes (to 1 kB) per thread for reuse
// (tcache); its figures count them as in use, some 240 kB per thread once filled, and they
// fill over many minutes. GLIBC_TUNABLES=glibc.malloc.tcache_count=0 switches that off.
bool ThreadCachesCounted();

// What a new window leaves behind for good, at most. Qt's pixmap cache keeps the key of every
// piece the style ever drew; each key carries the palette's serial number, new for every
// window, and Qt 6.4 drops a key only when the same key is looked up again (not when its
// piece is evicted, nor on QPixmapCache::clear()). Measured: 1.8 kB per window. The program
// never makes a second window (Exit ends the process); the soak does.
constexpr qint64 NewWindowKeysKb = 4;

struct HeapFigures
{
    qint64 warmKb = -1;      // after warm-up
    qint64 endKb = -1;       // at the end
    qint64 newWindows = 0;   // made in between
    qint64 boxedCharsKb = 0; // the text boxes' growth meanwhile, which they keep by design
};

// The growth the soak judges: heap in use from warm-up to the end, less what the text boxes
// and the new windows account for.
qint64 JudgedHeapGrowthKb(const HeapFigures &heap);

// Empty when the judged growth stays within allowedKb; otherwise what grew by how much.
QString HeapGrowthProblem(const HeapFigures &heap, qint64 allowedKb);
