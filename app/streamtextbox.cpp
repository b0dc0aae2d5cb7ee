#include "streamtextbox.h"

#include "accessibilityevents.h"
#include "quietscrollbar.h"
#include "streamtextboxaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace {

constexpr int Margin = 2;

bool isBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u < 0xa0);
}

// What a character looks like on screen; the text itself is never changed. Control
// characters take caret notation (NUL ^@, ESC ^[, DEL ^?), which every font can draw.
QString shown(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20)
        return QLatin1Char('^') + QString(QChar(char16_t(u + 0x40)));
    if (u == 0x7f)
        return QStringLiteral("^?");
    if (u >= 0x80 && u < 0xa0)
        return QString(QChar(char16_t(0x00b7)));
    if (c.isSurrogate())
        return QString(QChar(QChar::ReplacementCharacter));
    return QString(c);
}

} // namespace

StreamTextBox::StreamTextBox(QWidget *parent) : QAbstractScrollArea(parent)
{
    QAccessible::installFactory(&StreamTextBoxAccessible::create);
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    relayout();
}

void StreamTextBox::setText(const QString &text)
{
    const bool listening = AccessibilityListening();
    const QString old = listening ? m_text.toString() : QString();
    m_text.assign(text);
    m_caret = qMin(m_caret, length());
    relayout();
    if (listening) {
        m_unannouncedFrom = -1;
        QAccessibleTextUpdateEvent update(this, 0, old, text);
        Announce(update);
        noteCaretMoved();
    }
}

void StreamTextBox::append(const QString &more)
{
    if (more.isEmpty())
        return;
    const qsizetype from = m_text.size();
    const int changedRow = rowCount() - 1; // the last row may grow, or lose a pending break
    m_text.append(more);
    layoutFrom(from);
    updateScrollRange();
    updateRows(changedRow, rowCount() - 1);
    noteInserted(from);
}

void StreamTextBox::setSelStart(int position)
{
    const int oldRow = rowOf(m_caret);
    m_caret = std::clamp(position, 0, length());
    const int newRow = rowOf(m_caret);
    ensureRowVisible(newRow);
    if (hasFocus()) { // the caret is drawn only then
        updateRows(oldRow, oldRow);
        updateRows(newRow, newRow);
    }
    noteCaretMoved();
}

void StreamTextBox::noteInserted(qsizetype from)
{
    if (!AccessibilityListening())
        return;
    if (m_unannouncedFrom < 0)
        m_unannouncedFrom = from;
    if (!m_announceQueued) {
        m_announceQueued = true;
        QMetaObject::invokeMethod(this, &StreamTextBox::announceChanges, Qt::QueuedConnection);
    }
}

void StreamTextBox::noteCaretMoved()
{
    if (!AccessibilityListening())
        return;
    m_caretUnannounced = true;
    if (!m_announceQueued) {
        m_announceQueued = true;
        QMetaObject::invokeMethod(this, &StreamTextBox::announceChanges, Qt::QueuedConnection);
    }
}

void StreamTextBox::announceChanges()
{
    m_announceQueued = false;
    const qsizetype from = std::exchange(m_unannouncedFrom, -1);
    const bool caretMoved = std::exchange(m_caretUnannounced, false);
    if (!AccessibilityListening())
        return;
    // The insertion carries the caret at its end, where the receive path puts it.
    int caretAnnounced = -1;
    if (from >= 0 && from < m_text.size()) {
        QAccessibleTextInsertEvent inserted(this, int(from), m_text.mid(from));
        caretAnnounced = inserted.cursorPosition();
        Announce(inserted);
    }
    if (caretMoved && m_caret != caretAnnounced) {
        QAccessibleTextCursorEvent moved(this, m_caret);
        Announce(moved);
    }
}

void StreamTextBox::scrollContentsBy(int, int rows)
{
    // What is drawn moves along; only the rows coming into view are painted.
    if (rows != 0 && qAbs(rows) < visibleRows())
        viewport()->scroll(0, rows * lineHeight());
    else
        viewport()->update();
}

void StreamTextBox::updateRows(int from, int to)
{
    const int first = firstVisibleRow();
    const int height = lineHeight();
    const QRect rows(0, (from - first) * height, viewport()->width(), (to - from + 1) * height);
    const QRect shown = rows & viewport()->rect();
    if (!shown.isEmpty())
        viewport()->update(shown);
}

int StreamTextBox::lineHeight() const
{
    return qMax(1, fontMetrics().lineSpacing());
}

int StreamTextBox::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

qreal StreamTextBox::wrapWidth() const
{
    return qMax(1, viewport()->width() - 2 * Margin);
}

int StreamTextBox::visibleRows() const
{
    return qMax(1, viewport()->height() / lineHeight());
}

qreal StreamTextBox::advance(QChar c) const
{
    if (isBreak(c))
        return 0;
    if (c.unicode() < 256) {
        if (!m_advanceMeasured)
            measureAdvances();
        return m_advance[c.unicode()];
    }
    auto it = m_wideAdvance.constFind(c.unicode());
    if (it == m_wideAdvance.constEnd())
        it = m_wideAdvance.insert(c.unicode(), QFontMetricsF(font()).horizontalAdvance(shown(c)));
    return *it;
}

void StreamTextBox::measureAdvances() const
{
    const QFontMetricsF metrics(font());
    for (int u = 0; u < 256; ++u)
        m_advance[u] = metrics.horizontalAdvance(shown(QChar(char16_t(u))));
    m_advanceMeasured = true;
}

void StreamTextBox::relayout()
{
    // Kerning off: a row is then exactly as wide as the sum of its characters.
    QFont plain = font();
    if (plain.kerning()) {
        plain.setKerning(false);
        setFont(plain); // comes back through changeEvent
        return;
    }
    m_advanceMeasured = false;
    m_wideAdvance.clear();
    m_wrapWidth = wrapWidth();

    m_rowStart.assign(1, 0);
    m_layout = Layout();
    layoutFrom(0);
    updateScrollRange();
    ensureRowVisible(rowOf(m_caret));
    viewport()->update();
}

void StreamTextBox::startRow(qsizetype start)
{
    m_rowStart.push_back(quint32(start));
    m_layout.rowWidth = 0;
    m_layout.lastSpaceEnd = -1;
    m_layout.widthAtSpaceEnd = 0;
}

void StreamTextBox::layoutFrom(qsizetype from)
{
    Layout &l = m_layout;
    const qsizetype size = m_text.size();
    for (qsizetype pos = from; pos < size; ++pos) {
        const QChar c = m_text.at(pos);
        if (isBreak(c)) {
            if (!l.pendingBreak.isNull() && l.pendingBreak != c) {
                // Second half of CR LF or LF CR: one break, the row starts after it.
                m_rowStart.back() = quint32(pos + 1);
                l.pendingBreak = QChar();
            } else {
                startRow(pos + 1);
                l.pendingBreak = c;
            }
            continue;
        }
        l.pendingBreak = QChar();
        const qreal w = advance(c);
        if (c == QLatin1Char(' ')) {
            // Blanks may hang past the edge; the row breaks after them.
            l.rowWidth += w;
            l.lastSpaceEnd = pos + 1;
            l.widthAtSpaceEnd = l.rowWidth;
            continue;
        }
        if (l.rowWidth + w > m_wrapWidth && pos > m_rowStart.back()) {
            if (l.lastSpaceEnd > m_rowStart.back()) {
                // Move the word after the last blank down to a new row.
                const qreal carried = l.rowWidth - l.widthAtSpaceEnd;
                startRow(l.lastSpaceEnd);
                l.rowWidth = carried;
            }
            if (l.rowWidth + w > m_wrapWidth && pos > m_rowStart.back())
                startRow(pos); // a word wider than the box breaks anywhere
        }
        l.rowWidth += w;
    }
}

void StreamTextBox::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int page = visibleRows();
    bar->setPageStep(page);
    bar->setRange(0, qMax(0, rowCount() - page));
}

void StreamTextBox::ensureRowVisible(int row)
{
    QScrollBar *bar = verticalScrollBar();
    const int page = visibleRows();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + page)
        bar->setValue(row - page + 1);
}

int StreamTextBox::rowOf(qsizetype position) const
{
    // The row whose start is the last one at or before the position.
    const auto it = std::upper_bound(m_rowStart.begin(), m_rowStart.end(), position);
    return int(std::max<std::ptrdiff_t>(0, (it - m_rowStart.begin()) - 1));
}

qsizetype StreamTextBox::rowEnd(int row) const
{
    return row + 1 < rowCount() ? m_rowStart[size_t(row) + 1] : m_text.size();
}

void StreamTextBox::paintRow(QPainter &painter, int row, int baseline) const
{
    // Runs of ordinary text, and control characters in a quieter colour.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor textColour = palette().color(group, QPalette::Text);
    const QColor controlColour = palette().color(group, QPalette::Dark);
    qreal x = Margin;
    qreal runWidth = 0;
    QString run;
    bool runIsControl = false;
    auto flush = [&] {
        if (run.isEmpty())
            return;
        painter.setPen(runIsControl ? controlColour : textColour);
        painter.drawText(QPointF(x, baseline), run);
        x += runWidth;
        run.clear();
        runWidth = 0;
    };
    const qsizetype end = rowEnd(row);
    for (qsizetype pos = m_rowStart[size_t(row)]; pos < end; ++pos) {
        const QChar c = m_text.at(pos);
        if (isBreak(c))
            continue;
        if (isControl(c) != runIsControl) {
            flush();
            runIsControl = isControl(c);
        }
        run += shown(c);
        runWidth += advance(c);
    }
    flush();
}

void StreamTextBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int lineHeight = this->lineHeight();
    const int ascent = fontMetrics().ascent();
    const int first = firstVisibleRow();
    const int last = qMin(rowCount() - 1, first + visibleRows());
    // Only the rows in the area asked for: an append repaints a row or two.
    const QRect area = event->rect();
    const int from = qMax(first, first + area.top() / lineHeight);
    const int to = qMin(last, first + area.bottom() / lineHeight);
    for (int row = from; row <= to; ++row)
        paintRow(painter, row, (row - first) * lineHeight + ascent);

    if (hasFocus()) {
        const int row = rowOf(m_caret);
        if (row >= first && row <= last) {
            qreal x = Margin;
            for (qsizetype pos = m_rowStart[size_t(row)]; pos < m_caret; ++pos)
                x += advance(m_text.at(pos));
            const int top = (row - first) * lineHeight;
            painter.setPen(palette().color(QPalette::Text));
            painter.drawLine(QPointF(x, top + 1), QPointF(x, top + lineHeight - 1));
        }
    }
}

void StreamTextBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (wrapWidth() != m_wrapWidth)
        relayout();
    else
        updateScrollRange();
}

void StreamTextBox::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

qsizetype StreamTextBox::positionAt(const QPoint &point) const
{
    const int lineHeight = this->lineHeight();
    const int row = qMin(rowCount() - 1, firstVisibleRow() + qMax(0, point.y()) / lineHeight);
    const qsizetype end = rowEnd(row);
    qreal x = Margin;
    qsizetype pos = m_rowStart[size_t(row)];
    for (; pos < end && !isBreak(m_text.at(pos)); ++pos) {
        const qreal w = advance(m_text.at(pos));
        if (point.x() < x + w / 2)
            break;
        x += w;
    }
    return pos;
}

QRect StreamTextBox::characterRect(qsizetype position) const
{
    const int row = rowOf(position);
    qreal x = Margin;
    for (qsizetype pos = m_rowStart[size_t(row)]; pos < position; ++pos)
        x += advance(m_text.at(pos));
    const qreal width = position < m_text.size() ? advance(m_text.at(position)) : 0;
    const int height = lineHeight();
    return QRectF(x, (row - firstVisibleRow()) * height, width, height).toAlignedRect();
}

void StreamTextBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_caret = int(positionAt(event->position().toPoint()));
        viewport()->update();
        noteCaretMoved();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void StreamTextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("Copy all"));
    copy->setEnabled(!m_text.isEmpty());
    if (menu.exec(event->globalPos()) == copy)
        QApplication::clipboard()->setText(m_text.toString());
}

void StreamTextBox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void StreamTextBox::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
