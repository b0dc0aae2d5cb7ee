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
// The caret (SelStart) can be placed by the program or by a click; the box takes no
// typing. Its context menu copies the whole text.
//
// Assistive technology reads the box as read-only text (StreamTextBoxAccessible) and hears
// of what was appended once per pass of the event loop, however many pieces arrived.

#include "streamtext.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QString>
#include <array>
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
    // Places the caret (clamped to the text) and scrolls its row into view.
    void setSelStart(int position);

    // Display rows of the current layout; the first row of the view.
    int rowCount() const { return int(m_rowStart.size()); }
    int firstVisibleRow() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int rows) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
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
    qsizetype rowEnd(int row) const;
    qreal advance(QChar c) const;
    void measureAdvances() const;
    void paintRow(QPainter &painter, int row, int baseline) const;
    qreal wrapWidth() const;
    int visibleRows() const;
    qsizetype positionAt(const QPoint &point) const;
    // Where a character is drawn, in viewport coordinates.
    QRect characterRect(qsizetype position) const;

    void noteInserted(qsizetype from);
    void noteCaretMoved();
    void announceChanges();

    StreamText m_text;
    int m_caret = 0;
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
    qsizetype m_unannouncedFrom = -1; // start of appended text that nobody heard of yet
    bool m_caretUnannounced = false;
    bool m_announceQueued = false;
};
