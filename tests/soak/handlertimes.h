#pragma once

// How long each handler took, per handler: runs, longest, mean, and the bound it was held to.

#include <QMap>
#include <QString>

class HandlerTimes
{
public:
    void record(const QString &handler, qint64 ms, qint64 boundMs);
    // One line per handler, in name order.
    QString table() const;
    qint64 longestMs(const QString &handler) const { return m_times.value(handler).longestMs; }

private:
    struct Times
    {
        qint64 runs = 0;
        qint64 totalMs = 0;
        qint64 longestMs = 0;
        qint64 boundMs = 0; // the largest bound it met
    };
    QMap<QString, Times> m_times;
};
