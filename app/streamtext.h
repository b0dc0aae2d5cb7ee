#pragma once

// Text that only grows, such as everything received on a serial line: megabytes of it, one
// character per byte. A QString would spend two bytes per character and double its
// capacity, so this keeps Latin-1 text as one byte per character and only falls back to
// UTF-16 once a character beyond Latin-1 arrives. Capacity grows by a quarter rather than
// doubling, which bounds the slack while keeping appends amortised O(1).

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

class StreamText
{
public:
    qsizetype size() const { return m_isWide ? m_wide.size() : m_narrow.size(); }
    bool isEmpty() const { return size() == 0; }

    // Called per character by layout and painting: no allocation, no detaching.
    QChar at(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < size());
        return m_isWide ? m_wide.constData()[i] : QChar(QLatin1Char(m_narrow.constData()[i]));
    }

    void append(QStringView more);
    // Back to one byte per character if the new text allows it.
    void assign(QStringView text);
    // Releases the storage, not just the characters.
    void clear();

    QString toString() const;
    // The bytes the text came from, one per character, without a copy while it is Latin-1.
    // Text beyond Latin-1 never came from a line; it is given as UTF-8 rather than mangled.
    QByteArray toBytes() const { return m_isWide ? m_wide.toUtf8() : m_narrow; }
    // Out-of-range positions and lengths are clamped as QString::mid does.
    QString mid(qsizetype pos, qsizetype len = -1) const;

    bool isWide() const { return m_isWide; }
    qsizetype capacityBytes() const;

private:
    void widen(qsizetype needed);

    QByteArray m_narrow; // Latin-1, while every character fits
    QString m_wide;      // UTF-16, from the first character beyond Latin-1
    bool m_isWide = false;
};
