/*
 * Accumulates, per handler name, the run count, total and longest times and the largest bound it
 * was held to, and prints them as a fixed-width table.
 */
#include "handlertimes.h"

#include <QStringList>

void HandlerTimes::record(const QString &handler, qint64 ms, qint64 boundMs)
{
    // operator[] adds a zeroed entry the first time a handler is seen.
    Times &t = m_times[handler];
    ++t.runs;
    t.totalMs += ms;
    t.longestMs = qMax(t.longestMs, ms);
    t.boundMs = qMax(t.boundMs, boundMs);
}

QString HandlerTimes::table() const
{
    QStringList lines;
    // Negative widths pad on the right, so handler names are left-aligned in 28 columns.
    lines << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(QStringLiteral("handler"), -28)
                 .arg(QStringLiteral("runs"), 7)
                 .arg(QStringLiteral("mean ms"), 8)
                 .arg(QStringLiteral("max ms"), 8)
                 .arg(QStringLiteral("bound ms"), 9);
    for (auto it = m_times.cbegin(); it != m_times.cend(); ++it) {
        const Times &t = it.value();
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(it.key(), -28)
                     .arg(t.runs, 7)
                     .arg(double(t.totalMs) / double(qMax<qint64>(t.runs, 1)), 8, 'f', 1)
                     .arg(t.longestMs, 8)
                     .arg(t.boundMs, 9);
    }
    return lines.join(QLatin1Char('\n'));
}
