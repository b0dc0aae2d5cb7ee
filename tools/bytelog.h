#pragma once

// Every byte that crossed the simulated modem's line, with the monotonic time at which it
// crossed (PacedWriter::nowNs(), CLOCK_MONOTONIC): in memory one entry per byte, and
// optionally as a text file with one line per read or write:
//
//     1234.567890 RX 4C 0D  "L\r"
//     1234.570123 TX 4C  "L"
//     1234.571100 -- reset: configuration mode
//
// Seconds of the monotonic clock; RX is what the modem received from the tool, TX what it
// sent; "--" lines note the modem's own events.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

struct LineByte
{
    enum Direction { Received, Sent };
    qint64 ns;
    Direction direction;
    char byte;
};

class ByteLog
{
public:
    void add(LineByte::Direction direction, const QByteArray &bytes, qint64 ns);
    void note(const QString &event, qint64 ns);

    const QList<LineByte> &entries() const { return m_entries; }
    // The bytes of one direction, in order.
    QByteArray bytes(LineByte::Direction direction) const;
    void clear() { m_entries.clear(); }
    // A long-running program keeps only the file: the entries would grow without end.
    void setKeepEntries(bool keep) { m_keepEntries = keep; }

    // Appends to path from now on; false, with error, when it cannot be opened.
    bool openFile(const QString &path, QString *error);

private:
    void writeLine(qint64 ns, const QString &text);

    QList<LineByte> m_entries;
    bool m_keepEntries = true;
    QFile m_file;
};
