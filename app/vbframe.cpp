/*
 * Paints the frame instead of QGroupBox's own style: two outlines one pixel apart, then the
 * caption box painted over the top edge.
 */
#include "vbframe.h"

#include "caption.h"

#include <QPainter>

namespace {
constexpr int CaptionIndent = 6;
constexpr int CaptionPadding = 2;
} // namespace

VbFrame::VbFrame(QWidget *parent) : QGroupBox(parent) {}

void VbFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QString caption = ShownCaption(title());
    // With a font height of 16 the top edge sits at y = 8, the middle of the caption box (0 to
    // 16).
    const int edgeTop = caption.isEmpty() ? 0 : metrics.height() / 2;

    // Etched: a shadow line with a light line just inside it.
    const QRect outer = rect().adjusted(0, edgeTop, -2, -2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(outer);
    painter.setPen(palette().color(QPalette::Light));
    // The outer rectangle is shrunk by 2 at the right and bottom so the copy shifted by (1, 1)
    // still fits inside the widget.
    painter.drawRect(outer.translated(1, 1));

    if (caption.isEmpty())
        return;
    const int width = metrics.horizontalAdvance(caption) + 2 * CaptionPadding;
    // The width is clamped to the widget: a 120-pixel caption in a 100-pixel frame gets 94.
    const QRect captionRect(CaptionIndent, 0, qMin(width, this->width() - CaptionIndent),
                            metrics.height());
    painter.fillRect(captionRect, palette().color(QPalette::Window));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(captionRect.adjusted(CaptionPadding, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}
