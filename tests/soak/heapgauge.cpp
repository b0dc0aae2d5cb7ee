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
    return !qEnvironmentVariable("GLIBC_TUNABLES")
                .contains(QLatin1String("glibc.malloc.tcache_count=0"));
}

qint64 JudgedHeapGrowthKb(const HeapFigures &heap)
{
    return heap.endKb - heap.warmKb - heap.newWindowsKb - qMax<qint64>(0, heap.boxedCharsKb);
}

QString HeapGrowthProblem(const HeapFigures &heap, qint64 allowedKb)
{
    const qint64 growth = JudgedHeapGrowthKb(heap);
    if (growth <= allowedKb)
        return QString();
    return QStringLiteral("heap in use grew by %1 kB after warm-up (%2 kB to %3 kB; %4 kB of it "
                          "left by new windows, %5 kB held by the text boxes), more than the "
                          "%6 kB allowed")
        .arg(growth)
        .arg(heap.warmKb)
        .arg(heap.endKb)
        .arg(heap.newWindowsKb)
        .arg(heap.boxedCharsKb)
        .arg(allowedKb);
}
