/*
 * Records line traffic two ways: add() stores one in-memory entry per byte unless keeping entries
 * was turned off, and, once openFile() has succeeded, add() and note() each pass one line to
 * writeLine(), which stamps and flushes it. bytes() rebuilds a direction only from the in-memory
 * entries, so it misses traffic after setKeepEntries(false) or clear().
 */
#include "bytelog.h"

#include "linetext.h"

#include <QStringList>

void ByteLog::add(LineByte::Direction direction, const QByteArray &bytes, qint64 ns)
{
    // Empty reads or writes leave neither an entry nor a blank RX/TX line.
    if (bytes.isEmpty())
        return;
    if (m_keepEntries) {
        for (const char b : bytes)
            m_entries.append({ns, direction, b});
    }
    if (!m_file.isOpen())
        return;
    QStringList hex;
    for (const char b : bytes)
        hex << QString::number(uchar(b), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    writeLine(
        ns, QStringLiteral("%1 %2  \"%3\"")
                .arg(direction == LineByte::Received ? QStringLiteral("RX") : QStringLiteral("TX"),
                     hex.join(QLatin1Char(' ')), EscapeBytes(bytes)));
}

void ByteLog::note(const QString &event, qint64 ns)
{
    if (m_file.isOpen())
        writeLine(ns, QStringLiteral("-- ") + event);
}

QByteArray ByteLog::bytes(LineByte::Direction direction) const
{
    QByteArray out;
    for (const LineByte &e : m_entries) {
        if (e.direction == direction)
            out += e.byte;
    }
    return out;
}

bool ByteLog::openFile(const QString &path, QString *error)
{
    // A reopen drops the previous file; after a failed open no file is open, so add() and note()
    // write nothing.
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void ByteLog::writeLine(qint64 ns, const QString &text)
{
    // For ns 1234567890123: 1234 seconds and 567890123 / 1000 = 567890 microseconds, zero-padded
    // to six digits, giving "1234.567890"; sub-microsecond nanoseconds are dropped.
    const QString stamp = QStringLiteral("%1.%2")
                              .arg(ns / 1000000000)
                              .arg((ns % 1000000000) / 1000, 6, 10, QLatin1Char('0'));
    m_file.write((stamp + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8());
    // Line by line, so that a reader can follow it and a killed process leaves it whole.
    m_file.flush();
}
