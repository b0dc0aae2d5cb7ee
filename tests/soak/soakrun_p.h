#pragma once

// What the files of SoakRun share.

#include <QString>
#include <QWidget>

// Replies that a healthy modem gives: whole, in time, 24 characters.
inline bool IsBenignFault(const QString &fault)
{
    return fault == QStringLiteral("none") || fault == QStringLiteral("lower-case") ||
           fault == QStringLiteral("reordered");
}

inline bool Clickable(const QWidget *w)
{
    return w->isVisible() && w->isEnabled();
}

inline QString Escaped(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}
