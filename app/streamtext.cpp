#include "streamtext.h"

#include <algorithm>

namespace {

// Below this, growing by a quarter would mean a reallocation every few characters.
constexpr qsizetype MinimumCapacity = 1024;

// Room for `needed` characters: a quarter more than `current`, or exactly what is needed if
// that is more. Called only when `needed` exceeds the capacity, so the slack stays below a
// quarter of the size at the time of growing.
qsizetype grownCapacity(qsizetype current, qsizetype needed)
{
    return std::max({needed, current + current / 4, MinimumCapacity});
}

bool fitsLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; });
}

} // namespace

void StreamText::append(QStringView more)
{
    if (more.isEmpty())
        return;
    const qsizetype needed = size() + more.size();
    if (!m_isWide && !fitsLatin1(more))
        widen(needed);

    if (m_isWide) {
        if (needed > m_wide.capacity())
            m_wide.reserve(grownCapacity(m_wide.capacity(), needed));
        m_wide.append(more);
        return;
    }

    if (needed > m_narrow.capacity())
        m_narrow.reserve(grownCapacity(m_narrow.capacity(), needed));
    const qsizetype old = m_narrow.size();
    m_narrow.resize(needed); // within the reserved capacity: no reallocation
    char *out = m_narrow.data() + old;
    for (QChar c : more)
        *out++ = char(c.unicode());
}

void StreamText::assign(QStringView text)
{
    clear();
    append(text);
}

void StreamText::clear()
{
    m_narrow.clear();
    m_wide.clear();
    m_isWide = false;
}

QString StreamText::toString() const
{
    return m_isWide ? m_wide : QString::fromLatin1(m_narrow);
}

QString StreamText::mid(qsizetype pos, qsizetype len) const
{
    if (m_isWide)
        return m_wide.mid(pos, len);
    return QString(QLatin1StringView(m_narrow).mid(pos, len));
}

qsizetype StreamText::capacityBytes() const
{
    return m_isWide ? m_wide.capacity() * qsizetype(sizeof(QChar)) : m_narrow.capacity();
}

void StreamText::widen(qsizetype needed)
{
    // Sized from the characters, not the narrow capacity, whose slack would double in bytes.
    // Reserved once, for the text about to arrive as well.
    m_wide.reserve(grownCapacity(m_narrow.size(), needed));
    m_wide.append(QLatin1StringView(m_narrow));
    m_narrow.clear();
    m_isWide = true;
}
