#pragma once

// What assistive technology sees of a StreamTextBox: read-only, multi-line text whose
// characters, caret, words, lines and paragraphs can be read through Qt's accessible text
// interface, and its one selection reported and made.

#include <QAccessibleWidget>
#include <utility>

class StreamTextBox;

class StreamTextBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit StreamTextBoxAccessible(StreamTextBox *box);

    // For QAccessible::installFactory().
    static QAccessibleInterface *create(const QString &className, QObject *object);

    QAccessible::State state() const override;
    using QAccessibleWidget::text;
    void *interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    StreamTextBox *box() const;
    // The piece of the given kind that holds offset, as [start, end).
    std::pair<int, int> pieceAt(int offset, QAccessible::TextBoundaryType boundaryType) const;
    QString piece(std::pair<int, int> range, int *startOffset, int *endOffset) const;
};
