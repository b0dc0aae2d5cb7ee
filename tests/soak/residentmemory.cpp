#include "residentmemory.h"

#include <QFile>

#include <malloc.h>

qint64 ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // A /proc file reports no size: read it whole, then look for "VmRSS:	   12345 kB".
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("VmRSS:"))
            continue;
        bool ok = false;
        const qint64 kb = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kb : -1;
    }
    return -1;
}

qint64 HeapInUseKb()
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator stands in for the C library's, which then counts nothing.
    return -1;
#endif
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}
