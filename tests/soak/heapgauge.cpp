/*
 * Turns allocator readings into the soak's heap figure and into the message given when its growth
 * exceeds the allowance.
 */
#include "heapgauge.h"

#include "residentmemory.h"

#include <QPixmapCache>

qint64 SettledHeapKb()
{
    QPixmapCache::clear();
    return HeapInUseKb();
}

bool ThreadCachesCounted()
{
    // Any GLIBC_TUNABLES value that contains tcache_count=0 counts as caches switched off.
    return !qEnvironmentVariable("GLIBC_TUNABLES")
                .contains(QLatin1String("glibc.malloc.tcache_count=0"));
}

qint64 JudgedHeapGrowthKb(const HeapFigures &heap)
{
    // Worked case: warm 50000, end 50600, 100 new windows and 150 kB of boxed text give 600 - 400
    // - 150 = 50 kB. A negative boxed figure subtracts nothing.
    return heap.endKb - heap.warmKb - heap.newWindows * NewWindowKeysKb -
           qMax<qint64>(0, heap.boxedCharsKb);
}

QString HeapGrowthProblem(const HeapFigures &heap, qint64 allowedKb)
{
    const qint64 growth = JudgedHeapGrowthKb(heap);
    // Growth equal to the allowance passes.
    if (growth <= allowedKb)
        return QString();
    return QStringLiteral("heap in use grew by %1 kB after warm-up (from %2 to %3 kB, less %4 kB "
                          "for %5 new windows and %6 kB for the text boxes), more than the %7 "
                          "kB allowed")
        .arg(growth)
        .arg(heap.warmKb)
        .arg(heap.endKb)
        .arg(heap.newWindows * NewWindowKeysKb)
        .arg(heap.newWindows)
        .arg(qMax<qint64>(0, heap.boxedCharsKb))
        .arg(allowedKb);
}
