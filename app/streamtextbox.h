#pragma once

// A multi-line text box for text that only grows: the receive and echo boxes.
//
// text() holds exactly the characters given, in order, control characters and NUL
// included. The display wraps them into rows of the box's width, word by word where it
// can. CR, LF and the pairs CR LF and LF CR end a row; other control characters show in
// caret notation (NUL as ^@) in a quieter colour. Rows are laid out once, when their characters
// arrive, and only the rows in view are painted, so an append costs the same with megabytes already
// shown, also when the text has no line breaks at all.
//
// The caret (SelStart) can be placed by the program, by a click or by the arrow keys; the
// box takes no typing. A drag, or a move with Shift, selects from the anchor to the caret;
// placing the caret from the program drops the selection, as each arrival does. What the
// box offers in its context menu are its actions (TerminalBoxMenu).
//
// The hex view shows the same characters as bytes, a round number per row, with the bytes
// as text beside them. Its rows are arithmetic on the length,
// nothing is laid out for them, so toggling it or appending while it shows costs the same
// with megabytes in the box.
//
// Assistive technology reads the box as read-only text (StreamTextBoxAccessible) and hears
// of what was appended once per pass of the event loop, however many pieces arrived.

#include "streamtext.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QString>
#include <array>
#include <utility>
#include <vector>

class QPainter;

class StreamTextBox : public QAbstractScrollArea
{
    Q_OBJECT
    friend class StreamTextBoxAccessible;

public:
    explicit StreamTextBox(QWidget *parent = nullptr);

    QString text() const { return m_text.toString(); }
    int length() const { return int(m_text.size()); }
    // Memory the text has reserved, for the benchmarks.
    qsizetype storageBytes() const { return m_text.capacityBytes(); }
    void setText(const QString &text);
    // Same result as setText(text() + more), at the cost of `more` alone.
    void append(const QString &more);

    int selStart() const { return m_caret; }
    // Places the caret (clamped to the text), drops the selection and scrolls the caret's
    // row into view.
    void setSelStart(int position);
    // The selection runs from the anchor to the caret, either way round.
    bool hasSelection() const { return m_anchor != m_caret; }
    QString selectedText() const;
    // Anchor and caret, clamped; the caret's row comes into view.
    void select(int anchor, int caret);
    void selectAll() { select(0, length()); }
    // The characters as the bytes that arrived, one byte each.
    QByteArray bytes() const { return m_text.toBytes(); }

    bool hexView() const { return m_hexView; }
    void setHexView(bool on);
    // Bytes per row of the hex view at the current width: 16, 8, 4, 2 or 1.
    int hexBytesPerRow() const { return m_hexPerRow; }
    // A row of the hex view as it reads: the bytes in hex, the bytes as text (a control
    // character as a dot).
    QString hexRowText(int row) const;

    // Rows of the text's layout; the rows shown (of the hex view while it shows); the first
    // row of the view.
    int rowCount() const { return int(m_rowStart.size()); }
    int shownRowCount() const;
    int firstVisibleRow() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int rows) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Layout
    {
        qreal rowWidth = 0;          // width of the last row so far
        qsizetype lastSpaceEnd = -1; // just after the last blank of the last row, or -1
        qreal widthAtSpaceEnd = 0;
        QChar pendingBreak; // an unpaired CR or LF that ended the last row
    };

    void relayout();
    void layoutFrom(qsizetype from);
    void startRow(qsizetype start);
    void updateScrollRange();
    void updateRows(int from, int to);
    int lineHeight() const;
    void ensureRowVisible(int row);
    int rowOf(qsizetype position) const;
    int shownRowOf(qsizetype position) const;
    void moveCaret(qsizetype position, bool extend);
    std::pair<qsizetype, qsizetype> selection() const;
    void layoutHex();
    void paintHexRow(QPainter &painter, int row, int top, int baseline) const;
    qsizetype hexPositionAt(const QPoint &point) const;
    qsizetype rowEnd(int row) const;
    qreal advance(QChar c) const;
    void measureAdvances() const;
    void paintRow(QPainter &painter, int row, int top, int baseline) const;
    qreal wrapWidth() const;
    int visibleRows() const;
    qsizetype positionAt(const QPoint &point) const;
    qreal textColumnX(qsizetype rowStart, qsizetype position) const;
    // Where a character is drawn, in viewport coordinates.
    QRect characterRect(qsizetype position) const;

    void noteInserted(qsizetype from);
    void noteCaretMoved();
    void announceChanges();

    StreamText m_text;
    int m_caret = 0;
    int m_anchor = 0;
    // Four bytes a row: a flood makes hundreds of thousands of rows, and positions in the
    // box are ints anyway.
    std::vector<quint32> m_rowStart{0};
    Layout m_layout;
    qreal m_wrapWidth = -1;
    // Measured when first needed: the box is set up several times (font, kerning) before
    // it shows any text, and measuring 256 characters means shaping each of them.
    mutable std::array<qreal, 256> m_advance{};
    mutable bool m_advanceMeasured = false;
    mutable QHash<char16_t, qreal> m_wideAdvance;
    // The hex view's columns, from the widest hex digit: where the hex cells and the text
    // column start, and a cell's width.
    bool m_hexView = false;
    int m_hexPerRow = 16;
    qreal m_hexCell = 0;
    qreal m_hexBytesX = 0;
    qreal m_hexTextX = 0;
    qsizetype m_unannouncedFrom = -1; // start of appended text that nobody heard of yet
    bool m_caretUnannounced = false;
    bool m_announceQueued = false;
};
