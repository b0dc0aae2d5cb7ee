/*
 * Exposes a StreamTextBox to assistive technology through Qt's accessible text interface, reading
 * the box's private state (its StreamText, row starts, caret and selection) directly as a friend.
 * Offsets are positions in the box's text. The before, at and after queries all go through
 * pieceAt, which finds the [start, end) piece of a boundary kind that holds an offset, and piece,
 * which fills the out-parameters and cuts the text. Selection and caret requests are handed to the
 * box's select and setSelStart, so the box stays the only holder of that state.
 */
#include "streamtextboxaccessible.h"

#include "streamtextbox.h"

#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// A single CR or LF; the pairs CR LF and LF CR are joined by breakEnd in pieceAt.
bool isBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Words and sentences are found within this many characters of the offset: a box may hold
// megabytes without a single blank.
constexpr int WordReach = 256;
// Either way a word or sentence query reads at most twice its reach, however long the text is.
constexpr int SentenceReach = 4096;

} // namespace

StreamTextBoxAccessible::StreamTextBoxAccessible(StreamTextBox *box)
    : QAccessibleWidget(box, QAccessible::EditableText)
{
}

// Answers only for the class name StreamTextBox and only when the object really is one; otherwise
// nullptr, so other factories are asked.
QAccessibleInterface *StreamTextBoxAccessible::create(const QString &className, QObject *object)
{
    if (className != QLatin1String("StreamTextBox"))
        return nullptr;
    auto *box = qobject_cast<StreamTextBox *>(object);
    return box ? new StreamTextBoxAccessible(box) : nullptr;
}

StreamTextBox *StreamTextBoxAccessible::box() const
{
    // The cast holds because create builds this only for a StreamTextBox.
    return static_cast<StreamTextBox *>(widget());
}

QAccessible::State StreamTextBoxAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // Set on top of the widget's own state: the box takes no typing, and it wraps into many rows.
    s.readOnly = true;
    s.multiLine = true;
    return s;
}

void *StreamTextBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Only the text interface is added; every other interface type is left to QAccessibleWidget.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void StreamTextBoxAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    // For any index but 0, or without a selection, the range reported is the empty 0..0.
    if (selectionIndex != 0 || !box()->hasSelection())
        return;
    // selection() orders anchor and caret, so from <= to whichever way the selection was made.
    const auto [from, to] = box()->selection();
    *startOffset = int(from);
    *endOffset = int(to);
}

int StreamTextBoxAccessible::selectionCount() const
{
    return box()->hasSelection() ? 1 : 0;
}

void StreamTextBoxAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection only, as in any text field: a new one replaces it.
    box()->select(startOffset, endOffset);
}

void StreamTextBoxAccessible::removeSelection(int selectionIndex)
{
    // Placing the caret where it already is drops the selection without moving the caret.
    if (selectionIndex == 0)
        box()->setSelStart(box()->selStart());
}

void StreamTextBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        box()->select(startOffset, endOffset);
}

int StreamTextBoxAccessible::cursorPosition() const
{
    return box()->selStart();
}

void StreamTextBoxAccessible::setCursorPosition(int position)
{
    box()->setSelStart(position);
}

QString StreamTextBoxAccessible::text(int startOffset, int endOffset) const
{
    // A negative start or a reversed range gives empty text.
    if (startOffset < 0 || endOffset < startOffset)
        return QString();
    return box()->m_text.mid(startOffset, endOffset - startOffset);
}

int StreamTextBoxAccessible::characterCount() const
{
    return box()->length();
}

std::pair<int, int>
StreamTextBoxAccessible::pieceAt(int offset, QAccessible::TextBoundaryType boundaryType) const
{
    const StreamTextBox &b = *box();
    const StreamText &text = b.m_text;
    const int n = b.length();
    switch (boundaryType) {
    case QAccessible::NoBoundary:
        return {0, n};
    // A line is a row of the box's wrapped layout, so it changes with the box's width; it ends
    // where the next row starts.
    case QAccessible::LineBoundary: {
        const int row = b.rowOf(offset);
        return {int(b.m_rowStart[size_t(row)]), int(b.rowEnd(row))};
    }
    case QAccessible::CharBoundary:
        // At the end of the text this is the empty range n..n.
        return {offset, qMin(offset + 1, n)};
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        // Past the last character there is no word or sentence, only the empty piece at the end.
        if (offset >= n)
            return {n, n};
        const int reach = boundaryType == QAccessible::WordBoundary ? WordReach : SentenceReach;
        const int from = qMax(0, offset - reach);
        const int to = qMin(n, offset + reach);
        // The finder sees at most reach characters on each side of offset. Example: offset 1000
        // with WordReach 256 reads characters 744 to 1256, and finder positions are offsets minus
        // 744.
        const QString window = text.mid(from, to - from);
        QTextBoundaryFinder finder(boundaryType == QAccessible::WordBoundary
                                       ? QTextBoundaryFinder::Word
                                       : QTextBoundaryFinder::Sentence,
                                   window);
        finder.setPosition(offset - from);
        // At a boundary the piece starts at offset itself; otherwise at the previous boundary,
        // which is clamped to the window's start below when it comes back negative.
        const qsizetype start = finder.isAtBoundary() ? offset - from : finder.toPreviousBoundary();
        finder.setPosition(offset - from);
        const qsizetype end = finder.toNextBoundary();
        // A negative end (no next boundary) makes the piece run to the window's end.
        return {from + int(qMax<qsizetype>(start, 0)), end < 0 ? to : from + int(end)};
    }
    case QAccessible::ParagraphBoundary:
        break;
    }

    // A paragraph runs up to and including its line break; CR LF and LF CR are one break.
    auto breakEnd = [&](int at) {
        return at + 1 < n && isBreak(text.at(at + 1)) && text.at(at + 1) != text.at(at) ? at + 2
                                                                                        : at + 1;
    };
    // Walks back to just after the previous break, or to 0.
    auto contentStart = [&](int at) {
        while (at > 0 && !isBreak(text.at(at - 1)))
            --at;
        return at;
    };
    // At the end of the text: empty when the text is empty or ends with a break, otherwise the
    // last paragraph, which has no break.
    if (offset >= n) {
        if (n == 0 || isBreak(text.at(n - 1)))
            return {n, n};
        return {contentStart(n), n};
    }
    // Inside content the paragraph runs from its content start through the break that follows, or
    // to the text's end when no break follows.
    if (!isBreak(text.at(offset))) {
        int end = offset;
        while (end < n && !isBreak(text.at(end)))
            ++end;
        return {contentStart(offset), end < n ? breakEnd(end) : n};
    }
    // In a run of breaks: pair them from its first one to find the break that holds offset.
    int runStart = offset;
    while (runStart > 0 && isBreak(text.at(runStart - 1)))
        --runStart;
    int breakStart = runStart;
    // Example: "x\n\r\n" at offset 3: the run starts at 1, breakEnd(1) is 3 (LF CR), so breakStart
    // moves to 3; breakEnd(3) is 4, past offset, so the piece is 3..4.
    while (breakEnd(breakStart) <= offset)
        breakStart = breakEnd(breakStart);
    // Only the run's first break belongs with the content before it; each later break in the run
    // is an empty paragraph of its own.
    return {breakStart == runStart ? contentStart(runStart) : breakStart, breakEnd(breakStart)};
}

QString StreamTextBoxAccessible::piece(std::pair<int, int> range, int *startOffset,
                                       int *endOffset) const
{
    *startOffset = range.first;
    *endOffset = range.second;
    // The out-parameters get the range as given, -1..-1 included.
    return text(range.first, range.second);
}

QString StreamTextBoxAccessible::textAtOffset(int offset,
                                              QAccessible::TextBoundaryType boundaryType,
                                              int *startOffset, int *endOffset) const
{
    // Offsets run to characterCount inclusive (the position after the last character); anything
    // else reports -1..-1 and empty text.
    if (offset < 0 || offset > characterCount())
        return piece({-1, -1}, startOffset, endOffset);
    return piece(pieceAt(offset, boundaryType), startOffset, endOffset);
}

QString StreamTextBoxAccessible::textBeforeOffset(int offset,
                                                  QAccessible::TextBoundaryType boundaryType,
                                                  int *startOffset, int *endOffset) const
{
    if (offset < 0 || offset > characterCount())
        return piece({-1, -1}, startOffset, endOffset);
    // The previous piece is the one holding the character just before this piece's start; at the
    // text's start there is none, so 0..0.
    const int start = pieceAt(offset, boundaryType).first;
    if (start <= 0)
        return piece({0, 0}, startOffset, endOffset);
    return piece(pieceAt(start - 1, boundaryType), startOffset, endOffset);
}

QString StreamTextBoxAccessible::textAfterOffset(int offset,
                                                 QAccessible::TextBoundaryType boundaryType,
                                                 int *startOffset, int *endOffset) const
{
    const int n = characterCount();
    if (offset < 0 || offset > n)
        return piece({-1, -1}, startOffset, endOffset);
    // The next piece is the one holding this piece's end; when that is the text's end the answer
    // is the empty n..n.
    const int end = pieceAt(offset, boundaryType).second;
    if (end >= n)
        return piece({n, n}, startOffset, endOffset);
    return piece(pieceAt(end, boundaryType), startOffset, endOffset);
}

QRect StreamTextBoxAccessible::characterRect(int offset) const
{
    // Only real characters have a rectangle; the end position gets an empty one.
    if (offset < 0 || offset >= characterCount())
        return QRect();
    const QWidget *viewport = box()->viewport();
    // The box gives viewport coordinates; adding the viewport's screen origin makes them global.
    return box()->characterRect(offset).translated(viewport->mapToGlobal(QPoint(0, 0)));
}

int StreamTextBoxAccessible::offsetAtPoint(const QPoint &point) const
{
    const QWidget *viewport = box()->viewport();
    const QPoint local = viewport->mapFromGlobal(point);
    // Points outside the viewport, such as the scroll bars, give -1.
    if (!viewport->rect().contains(local))
        return -1;
    return int(box()->positionAt(local));
}

void StreamTextBoxAccessible::scrollToSubstring(int startIndex, int)
{
    // Only the start index is used: its row is scrolled into view, clamped to the text.
    box()->ensureRowVisible(box()->rowOf(qBound(0, startIndex, characterCount())));
}

QString StreamTextBoxAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One run: the box draws all its text alike (control characters aside, which is how
    // they look, not what they are).
    if (offset < 0 || offset > characterCount())
        return piece({-1, -1}, startOffset, endOffset);
    *startOffset = 0;
    *endOffset = characterCount();
    // No attributes, as one run over the whole text, for every valid offset.
    return QString();
}
