/*
 * Shows a StreamText in a scrolling view and paints only what is in view. In text mode the
 * characters are wrapped into rows whose start positions live in m_rowStart. In hex mode each row
 * holds a fixed number of characters, shown as codes and then as a text column. An append lays out
 * only the new characters, continuing from the saved Layout state, then grows the scroll range and
 * repaints the last rows; a change of font or width redoes the whole layout. Caret and anchor are
 * character positions, moved by mouse and keys through moveCaret, and changes reach assistive
 * tools in one queued batch, only while AccessibilityListening() is true.
 */
#include "streamtextbox.h"

#include "accessibilityevents.h"
#include "quietscrollbar.h"
#include "streamtextboxaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Left inset in pixels of every row, and the room wrapWidth leaves on each side.
constexpr int Margin = 2;

bool isBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// C0 controls below 0x20, DEL, and the C1 range up to 0x9f; CR and LF also count, being below
// 0x20.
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
    // Adding 0x40 turns the control into a printable letter: tab, 0x09, becomes 0x49, 'I', and
    // reads ^I.
    if (u < 0x20)
        return QLatin1Char('^') + QString(QChar(char16_t(u + 0x40)));
    if (u == 0x7f)
        return QStringLiteral("^?");
    if (u >= 0x80 && u < 0xa0)
        return QString(QChar(char16_t(0x00b7)));
    // Each surrogate half is measured and drawn on its own, so a pair outside the BMP shows as two
    // replacement characters.
    if (c.isSurrogate())
        return QString(QChar(QChar::ReplacementCharacter));
    return QString(c);
}

// A character in the hex view: its code, and how the text column shows it.
QString hexCode(QChar c)
{
    const char16_t u = c.unicode();
    // Two upper-case digits, zero-padded, so 0x0a gives 0A; characters above 0xff have no single
    // byte and show --.
    return u < 256 ? QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'))
                   : QStringLiteral("--");
}

QString hexGlyph(QChar c)
{
    // Breaks and controls show as a dot, so each position in the text column takes a single glyph.
    return isControl(c) || isBreak(c) ? QStringLiteral(".") : shown(c);
}

} // namespace

StreamTextBox::StreamTextBox(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Registers StreamTextBoxAccessible::create with Qt's accessibility factories; this runs for
    // each box constructed.
    QAccessible::installFactory(&StreamTextBoxAccessible::create);
    // Installed before relayout(), whose updateScrollRange() sets its range on whichever bar is
    // current.
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Rows wrap to the viewport width, so nothing ever extends sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    // One step is one row: the bar's value is the index of the first visible row, not a pixel
    // offset.
    verticalScrollBar()->setSingleStep(1);
    // With a kerning font this call only turns kerning off, and the resulting FontChange runs
    // relayout() again.
    relayout();
}

void StreamTextBox::setText(const QString &text)
{
    const bool listening = AccessibilityListening();
    // The old text is copied only for listening tools, because the update event carries both the
    // old and the new text.
    const QString old = listening ? m_text.toString() : QString();
    m_text.assign(text);
    // The caret is clamped to the new length and any selection is dropped.
    m_caret = qMin(m_caret, length());
    m_anchor = m_caret;
    relayout();
    if (listening) {
        // The full update supersedes any pending insertion, so that insertion is discarded rather
        // than announced.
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
    // The last row may grow, or lose a pending break.
    const int changedRow = m_hexView ? int(from / m_hexPerRow) : rowCount() - 1;
    m_text.append(more);
    // Continues wrapping from the saved Layout state, so only the new characters are measured.
    layoutFrom(from);
    updateScrollRange();
    // Repaints from the changed row to the last one, which covers any rows just added; updateRows
    // clips to the view.
    updateRows(changedRow, shownRowCount() - 1);
    noteInserted(from);
}

void StreamTextBox::setSelStart(int position)
{
    const bool hadSelection = hasSelection();
    // Taken before the caret moves, so both the old row and the new one can be repainted.
    const int oldRow = shownRowOf(m_caret);
    m_caret = std::clamp(position, 0, length());
    m_anchor = m_caret;
    const int newRow = shownRowOf(m_caret);
    ensureRowVisible(newRow);
    if (hadSelection) {
        // A selection can span many rows, so the whole view is repainted to clear it.
        viewport()->update();
    } else if (hasFocus()) { // the caret is drawn only then
        updateRows(oldRow, oldRow);
        updateRows(newRow, newRow);
    }
    noteCaretMoved();
}

void StreamTextBox::select(int anchor, int caret)
{
    // The anchor is clamped here; moveCaret then clamps the caret and, because extend is true,
    // keeps this anchor.
    m_anchor = std::clamp(anchor, 0, length());
    moveCaret(caret, true);
}

void StreamTextBox::moveCaret(qsizetype position, bool extend)
{
    // Positions run from 0 to length(), where length() is the place after the last character.
    m_caret = int(std::clamp<qsizetype>(position, 0, length()));
    if (!extend)
        m_anchor = m_caret;
    ensureRowVisible(shownRowOf(m_caret));
    viewport()->update();
    noteCaretMoved();
}

std::pair<qsizetype, qsizetype> StreamTextBox::selection() const
{
    // Ordered so that from is at most to, whichever direction the selection was made in; the
    // selection is empty when anchor equals caret.
    return std::minmax<qsizetype>(m_anchor, m_caret);
}

QString StreamTextBox::selectedText() const
{
    const auto [from, to] = selection();
    return m_text.mid(from, to - from);
}

void StreamTextBox::setHexView(bool on)
{
    if (on == m_hexView)
        return;
    m_hexView = on;
    // Only the hex geometry is recomputed; the text-mode row starts stay valid for switching back.
    layoutHex();
    updateScrollRange();
    ensureRowVisible(shownRowOf(m_caret));
    viewport()->update();
}

int StreamTextBox::shownRowCount() const
{
    // The hex view keeps a row for the caret after a full last row, as a break does.
    return m_hexView ? int(m_text.size() / m_hexPerRow) + 1 : rowCount();
}

int StreamTextBox::shownRowOf(qsizetype position) const
{
    // Hex rows are plain division: position 33 with 16 per row is row 2.
    return m_hexView ? int(position / m_hexPerRow) : rowOf(position);
}

void StreamTextBox::layoutHex()
{
    const QFontMetricsF metrics(font());
    qreal digit = 0;
    for (const char c : QByteArrayView("0123456789ABCDEF"))
        digit = qMax(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    // The widest of a few broad glyphs stands in for a text-column character, and is used only in
    // the fit test below.
    qreal widest = 0;
    for (const char c : QByteArrayView("WM@"))
        widest = qMax(widest, metrics.horizontalAdvance(QLatin1Char(c)));
    // A cell holds two digits and a space, so it is three of the widest digit.
    m_hexCell = 3 * digit;
    m_hexBytesX = Margin;
    // Rows of a round number of bytes, as many as fit. The boxes are too narrow for an
    // offset column beside four bytes and their text.
    m_hexPerRow = 16;
    // Halves from 16 until the cells, their text and one digit of gap fit m_wrapWidth, stopping at
    // 1. Example: digit 8 and widest 12 give 36 per character; at width 300, 16 needs 2 + 576 + 8
    // = 586, while 8 needs 298, so rows hold 8.
    while (m_hexPerRow > 1 &&
           m_hexBytesX + m_hexPerRow * (m_hexCell + widest) + digit > m_wrapWidth)
        m_hexPerRow /= 2;
    // The text column begins one digit-width after the last cell.
    m_hexTextX = m_hexBytesX + m_hexPerRow * m_hexCell + digit;
}

QString StreamTextBox::hexRowText(int row) const
{
    // Builds the row as a string: codes separated by spaces and padded to the full width (47
    // characters for 16 per row), then two spaces, then the glyphs, so a short last row keeps its
    // text column aligned.
    const qsizetype start = qsizetype(row) * m_hexPerRow;
    const qsizetype end = qMin(m_text.size(), start + m_hexPerRow);
    QString codes, glyphs;
    for (qsizetype pos = start; pos < end; ++pos) {
        codes += (pos > start ? QStringLiteral(" ") : QString()) + hexCode(m_text.at(pos));
        glyphs += hexGlyph(m_text.at(pos));
    }
    return codes.leftJustified(m_hexPerRow * 3 - 1) + QStringLiteral("  ") + glyphs;
}

void StreamTextBox::noteInserted(qsizetype from)
{
    if (!AccessibilityListening())
        return;
    // Only the earliest unannounced position is kept; later appends are covered, since
    // announceChanges sends everything from there to the end.
    if (m_unannouncedFrom < 0)
        m_unannouncedFrom = from;
    // At most one call is queued at a time, so many appends in one pass of the event loop give a
    // single announcement.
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
    // Pending state is cleared before the listening check, so nothing stale is sent once tools
    // start listening again.
    const qsizetype from = std::exchange(m_unannouncedFrom, -1);
    const bool caretMoved = std::exchange(m_caretUnannounced, false);
    if (!AccessibilityListening())
        return;
    // The insertion carries the caret at its end, where the receive path puts it.
    int caretAnnounced = -1;
    // Skipped when the stored position no longer lies inside the text.
    if (from >= 0 && from < m_text.size()) {
        QAccessibleTextInsertEvent inserted(this, int(from), m_text.mid(from));
        // Remembered so that a caret event at the same position is not sent a second time.
        caretAnnounced = inserted.cursorPosition();
        Announce(inserted);
    }
    if (caretMoved && m_caret != caretAnnounced) {
        QAccessibleTextCursorEvent moved(this, m_caret);
        Announce(moved);
    }
    // The selection follows any caret event, and is sent only when the caret moved.
    if (caretMoved && hasSelection()) {
        const auto [selFrom, selTo] = selection();
        QAccessibleTextSelectionEvent selected(this, int(selFrom), int(selTo));
        Announce(selected);
    }
}

// The vertical delta arrives in rows, because one scroll step is one row; a jump of a page or more
// repaints everything instead.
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
    // Rows are placed relative to the first visible one: rows 10 to 12 with first 8 and height 16
    // give y 32 and height 48. Clipping then drops any part out of view.
    const QRect rows(0, (from - first) * height, viewport()->width(), (to - from + 1) * height);
    const QRect shown = rows & viewport()->rect();
    if (!shown.isEmpty())
        viewport()->update(shown);
}

int StreamTextBox::lineHeight() const
{
    // At least 1, so the divisions by line height elsewhere cannot divide by zero.
    return qMax(1, fontMetrics().lineSpacing());
}

int StreamTextBox::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

qreal StreamTextBox::wrapWidth() const
{
    // At least 1, so a collapsed viewport still wraps, one character per row.
    return qMax(1, viewport()->width() - 2 * Margin);
}

int StreamTextBox::visibleRows() const
{
    // At least one row; this also serves as the scroll bar's page step.
    return qMax(1, viewport()->height() / lineHeight());
}

qreal StreamTextBox::advance(QChar c) const
{
    if (isBreak(c))
        return 0;
    if (c.unicode() < 256) {
        // All 256 Latin-1 widths are measured at once on first use after a relayout, then read
        // from the table.
        if (!m_advanceMeasured)
            measureAdvances();
        return m_advance[c.unicode()];
    }
    // Other characters are measured once each and cached; relayout() clears the cache when the
    // font changes.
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
    // Cached widths depend on the font, so they are dropped and measured again.
    m_advanceMeasured = false;
    m_wideAdvance.clear();
    m_wrapWidth = wrapWidth();

    // Row 0 always starts at 0, and a fresh Layout makes wrapping start over from the first
    // character.
    m_rowStart.assign(1, 0);
    m_layout = Layout();
    layoutFrom(0);
    layoutHex();
    updateScrollRange();
    ensureRowVisible(shownRowOf(m_caret));
    viewport()->update();
}

void StreamTextBox::startRow(qsizetype start)
{
    // Each new row resets its width and forgets the last blank, so a later wrap never reaches back
    // past a row start.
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
            // CR then LF: the CR starts a row at pos + 1 and is kept as pending; the LF differs
            // from it, so that row start moves past the LF. Two LFs are alike, so each starts a
            // row, which leaves an empty row between them.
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
        // Any other character ends the chance of a paired break.
        l.pendingBreak = QChar();
        const qreal w = advance(c);
        if (c == QLatin1Char(' ')) {
            // Blanks may hang past the edge; the row breaks after them.
            l.rowWidth += w;
            l.lastSpaceEnd = pos + 1;
            l.widthAtSpaceEnd = l.rowWidth;
            continue;
        }
        // A character that overflows goes to a new row, unless it is the first in its row, because
        // every row holds at least one character.
        if (l.rowWidth + w > m_wrapWidth && pos > m_rowStart.back()) {
            if (l.lastSpaceEnd > m_rowStart.back()) {
                // Move the word after the last blank down to a new row.
                const qreal carried = l.rowWidth - l.widthAtSpaceEnd;
                startRow(l.lastSpaceEnd);
                l.rowWidth = carried;
            }
            // Checked again after the word is carried: the word plus this character may still be
            // too wide.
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
    // The range counts first-row positions, so the last page ends at the last row: 50 rows with 20
    // visible give a range of 0 to 30.
    bar->setRange(0, qMax(0, shownRowCount() - page));
}

void StreamTextBox::ensureRowVisible(int row)
{
    QScrollBar *bar = verticalScrollBar();
    const int page = visibleRows();
    // Scrolls as little as needed: up to put the row at the top, or down to put it at the bottom.
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + page)
        bar->setValue(row - page + 1);
}

int StreamTextBox::rowOf(qsizetype position) const
{
    // The row whose start is the last one at or before the position.
    const auto it = std::upper_bound(m_rowStart.begin(), m_rowStart.end(), position);
    // Example: starts {0, 10, 25} and position 10 find the upper bound at 25, giving row 1; a
    // result of -1 is held at 0.
    return int(std::max<std::ptrdiff_t>(0, (it - m_rowStart.begin()) - 1));
}

qsizetype StreamTextBox::rowEnd(int row) const
{
    // The last row ends at the end of the text; any other row ends where the next one begins, with
    // its breaks included.
    return row + 1 < rowCount() ? m_rowStart[size_t(row) + 1] : m_text.size();
}

void StreamTextBox::paintRow(QPainter &painter, int row, int top, int baseline) const
{
    // Runs of ordinary text, control characters in a quieter colour, the selection
    // highlighted.
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                       : hasFocus() ? QPalette::Active
                                                    : QPalette::Inactive;
    const QColor textColour = palette().color(group, QPalette::Text);
    const QColor controlColour = palette().color(group, QPalette::Dark);
    const auto [selFrom, selTo] = selection();
    qreal x = Margin;
    qreal runWidth = 0;
    QString run;
    bool runIsControl = false;
    bool runIsSelected = false;
    // Draws the collected run with one drawText call, then moves x by the widths summed from
    // advance(), which match what is drawn because kerning is off.
    auto flush = [&] {
        if (run.isEmpty())
            return;
        if (runIsSelected) {
            painter.fillRect(QRectF(x, top, runWidth, lineHeight()),
                             palette().color(group, QPalette::Highlight));
            painter.setPen(palette().color(group, QPalette::HighlightedText));
        } else {
            painter.setPen(runIsControl ? controlColour : textColour);
        }
        painter.drawText(QPointF(x, baseline), run);
        x += runWidth;
        run.clear();
        runWidth = 0;
    };
    const qsizetype end = rowEnd(row);
    for (qsizetype pos = m_rowStart[size_t(row)]; pos < end; ++pos) {
        const QChar c = m_text.at(pos);
        // Breaks take no width and draw nothing.
        if (isBreak(c))
            continue;
        const bool selected = pos >= selFrom && pos < selTo;
        // A new run starts whenever control-ness or selection changes, because each needs its own
        // pen or background.
        if (isControl(c) != runIsControl || selected != runIsSelected) {
            flush();
            runIsControl = isControl(c);
            runIsSelected = selected;
        }
        run += shown(c);
        runWidth += advance(c);
    }
    flush();
}

qreal StreamTextBox::textColumnX(qsizetype rowStart, qsizetype position) const
{
    qreal x = m_hexTextX;
    // Sums widths as the text column shows them, with controls and breaks counted as dots.
    for (qsizetype pos = rowStart; pos < position; ++pos)
        x += advance(isControl(m_text.at(pos)) || isBreak(m_text.at(pos)) ? QChar(u'.')
                                                                          : m_text.at(pos));
    return x;
}

void StreamTextBox::paintHexRow(QPainter &painter, int row, int top, int baseline) const
{
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                       : hasFocus() ? QPalette::Active
                                                    : QPalette::Inactive;
    const QColor textColour = palette().color(group, QPalette::Text);
    const QColor quietColour = palette().color(group, QPalette::Dark);
    const auto [selFrom, selTo] = selection();
    const qsizetype start = qsizetype(row) * m_hexPerRow;
    const qsizetype end = qMin(m_text.size(), start + m_hexPerRow);

    qreal textX = m_hexTextX;
    for (qsizetype pos = start; pos < end; ++pos) {
        const QChar c = m_text.at(pos);
        const QString glyph = hexGlyph(c);
        // The width of the glyph as shown, matching textColumnX, so highlights and clicks line up
        // with the text.
        const qreal glyphWidth = advance(glyph.size() == 1 ? glyph.at(0) : c);
        // Cells have a fixed width: position 5 of a row sits at m_hexBytesX + 5 * m_hexCell.
        const qreal cellX = m_hexBytesX + qreal(pos - start) * m_hexCell;
        const bool selected = pos >= selFrom && pos < selTo;
        if (selected) {
            const QColor highlight = palette().color(group, QPalette::Highlight);
            painter.fillRect(QRectF(cellX, top, m_hexCell, lineHeight()), highlight);
            painter.fillRect(QRectF(textX, top, glyphWidth, lineHeight()), highlight);
            painter.setPen(palette().color(group, QPalette::HighlightedText));
        }
        if (!selected)
            painter.setPen(textColour);
        painter.drawText(QPointF(cellX, baseline), hexCode(c));
        if (!selected && (isControl(c) || isBreak(c)))
            painter.setPen(quietColour);
        painter.drawText(QPointF(textX, baseline), glyph);
        textX += glyphWidth;
    }
}

void StreamTextBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int lineHeight = this->lineHeight();
    const int ascent = fontMetrics().ascent();
    const int first = firstVisibleRow();
    // One row beyond the visible count is included, so a partly shown row at the bottom is drawn.
    const int last = qMin(shownRowCount() - 1, first + visibleRows());
    // Only the rows in the area asked for: an append repaints a row or two.
    const QRect area = event->rect();
    const int from = qMax(first, first + area.top() / lineHeight);
    const int to = qMin(last, first + area.bottom() / lineHeight);
    for (int row = from; row <= to; ++row) {
        const int top = (row - first) * lineHeight;
        if (m_hexView)
            paintHexRow(painter, row, top, top + ascent);
        else
            paintRow(painter, row, top, top + ascent);
    }

    // The caret is a one-pixel line, drawn only while the box has focus.
    if (hasFocus()) {
        const int row = shownRowOf(m_caret);
        if (row >= first && row <= last) {
            qreal x = Margin;
            if (m_hexView) {
                // In hex mode the caret sits one pixel left of its cell.
                x = m_hexBytesX + qreal(m_caret - qsizetype(row) * m_hexPerRow) * m_hexCell - 1;
            } else {
                for (qsizetype pos = m_rowStart[size_t(row)]; pos < m_caret; ++pos)
                    x += advance(m_text.at(pos));
            }
            const int top = (row - first) * lineHeight;
            painter.setPen(palette().color(QPalette::Text));
            painter.drawLine(QPointF(x, top + 1), QPointF(x, top + lineHeight - 1));
        }
    }
}

void StreamTextBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Only a change of width alters the wrapping; a change of height only changes the page size.
    if (wrapWidth() != m_wrapWidth)
        relayout();
    else
        updateScrollRange();
}

void StreamTextBox::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Widths and hex geometry depend on the font; this is also where relayout's own setFont comes
    // back.
    if (event->type() == QEvent::FontChange)
        relayout();
}

qsizetype StreamTextBox::positionAt(const QPoint &point) const
{
    if (m_hexView)
        return hexPositionAt(point);
    const int lineHeight = this->lineHeight();
    // Above or below the view (a drag past its edge): the row there, which then scrolls in.
    const int row = std::clamp(firstVisibleRow() + int(std::floor(qreal(point.y()) / lineHeight)),
                               0, rowCount() - 1);
    const qsizetype end = rowEnd(row);
    qreal x = Margin;
    qsizetype pos = m_rowStart[size_t(row)];
    // Stops at a break, so a click past the end of a line lands before its CR or LF.
    for (; pos < end && !isBreak(m_text.at(pos)); ++pos) {
        const qreal w = advance(m_text.at(pos));
        // A click on the left half of a character goes before it, on the right half after it: with
        // width 8 starting at x 2, a click at 5 gives position 0 and a click at 6 gives position
        // 1.
        if (point.x() < x + w / 2)
            break;
        x += w;
    }
    return pos;
}

qsizetype StreamTextBox::hexPositionAt(const QPoint &point) const
{
    const int row = std::clamp(firstVisibleRow() + int(std::floor(qreal(point.y()) / lineHeight())),
                               0, shownRowCount() - 1);
    const qsizetype start = qsizetype(row) * m_hexPerRow;
    const qsizetype end = qMin(m_text.size(), start + m_hexPerRow);
    // Right of m_hexTextX the pick goes by glyph widths in the text column; to the left it goes to
    // the nearest cell boundary.
    if (point.x() >= m_hexTextX) {
        qsizetype pos = start;
        for (qreal x = m_hexTextX; pos < end; ++pos) {
            const qreal w = textColumnX(pos, pos + 1) - m_hexTextX;
            if (point.x() < x + w / 2)
                break;
            x += w;
        }
        return pos;
    }
    const qreal cells = (point.x() - m_hexBytesX) / m_hexCell;
    // Rounded to the nearest boundary and held within the row: a click 2.6 cells in gives start +
    // 3.
    return qMin(end, start + std::clamp<qsizetype>(qsizetype(std::lround(cells)), 0, m_hexPerRow));
}

QRect StreamTextBox::characterRect(qsizetype position) const
{
    const int height = lineHeight();
    // In hex mode the rectangle is the character's place in the text column, with width 0 at the
    // end of the text.
    if (m_hexView) {
        // Where the character shows as text.
        const int row = shownRowOf(position);
        const qsizetype start = qsizetype(row) * m_hexPerRow;
        const qreal x = textColumnX(start, position);
        const qreal width =
            position < m_text.size() ? textColumnX(position, position + 1) - m_hexTextX : 0;
        return QRectF(x, (row - firstVisibleRow()) * height, width, height).toAlignedRect();
    }
    const int row = rowOf(position);
    qreal x = Margin;
    for (qsizetype pos = m_rowStart[size_t(row)]; pos < position; ++pos)
        x += advance(m_text.at(pos));
    const qreal width = position < m_text.size() ? advance(m_text.at(position)) : 0;
    return QRectF(x, (row - firstVisibleRow()) * height, width, height).toAlignedRect();
}

void StreamTextBox::mousePressEvent(QMouseEvent *event)
{
    // A Shift-click keeps the anchor and so extends the selection.
    if (event->button() == Qt::LeftButton)
        moveCaret(positionAt(event->position().toPoint()),
                  event->modifiers().testFlag(Qt::ShiftModifier));
    QAbstractScrollArea::mousePressEvent(event);
}

void StreamTextBox::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging with the left button extends from where the press put the anchor.
    if (event->buttons().testFlag(Qt::LeftButton))
        moveCaret(positionAt(event->position().toPoint()), true);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void StreamTextBox::keyPressEvent(QKeyEvent *event)
{
    // Left, Right, Home and End move the caret, with Shift they select; Up, Down and the
    // page keys scroll, as before.
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool whole = event->modifiers().testFlag(Qt::ControlModifier);
    const int row = shownRowOf(m_caret);
    const qsizetype rowStart = m_hexView ? qsizetype(row) * m_hexPerRow : m_rowStart[size_t(row)];
    qsizetype rowLast = m_hexView ? qMin(m_text.size(), rowStart + m_hexPerRow) : rowEnd(row);
    if (!m_hexView) {
        // End stops before the row's trailing CR or LF, so the caret lands at the visible end of
        // the line.
        while (rowLast > rowStart && isBreak(m_text.at(rowLast - 1)))
            --rowLast;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        // Left and Right step one character and cross rows; moveCaret clamps at both ends.
        moveCaret(m_caret - 1, extend);
        break;
    case Qt::Key_Right:
        moveCaret(m_caret + 1, extend);
        break;
    case Qt::Key_Home:
        moveCaret(whole ? 0 : rowStart, extend);
        break;
    case Qt::Key_End:
        moveCaret(whole ? m_text.size() : rowLast, extend);
        break;
    default:
        // Returns before accept(), leaving it to the base class whether the key counts as handled.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void StreamTextBox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so the caret appears and the colours switch to the Active group.
    viewport()->update();
}

void StreamTextBox::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Repaints so the caret disappears and the colours switch to the Inactive group.
    viewport()->update();
}
