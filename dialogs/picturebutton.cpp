/*
 * Draws a QAbstractButton by hand. It paints a flat face in the chosen colour and a two-line bevel
 * that becomes a sunken frame while pressed. The icon is centred above a word-wrapped caption, and
 * the whole block is centred vertically. sizeHint, captionRect and paintEvent share the Edge,
 * Padding and Gap constants, so the hint and the layout change together.
 */
#include "picturebutton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace {

constexpr int Edge = 2;    // raised border, two lines
constexpr int Padding = 2; // between the border and the content
constexpr int Gap = 2;     // between picture and caption

// Captions follow Qt's rule: "&&" shows one ampersand; no letter is underlined.
constexpr int CaptionFlags =
    Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextHideMnemonic;

} // namespace

PictureButton::PictureButton(QWidget *parent)
    : QAbstractButton(parent), face(palette().button().color())
{
    setFocusPolicy(Qt::StrongFocus);
}

void PictureButton::setPicture(const QPixmap &picture)
{
    setIcon(QIcon(picture));
    // The icon size is the pixmap's device-independent size, so a high-DPI pixmap keeps its
    // logical size.
    setIconSize(picture.deviceIndependentSize().toSize());
}

void PictureButton::setFaceColor(const QColor &color)
{
    face = color;
    update();
}

QSize PictureButton::sizeHint() const
{
    // The hint measures the caption on one line, without wrapping, and a picture adds its height
    // plus Gap. Example: a 32×32 picture and a 50×16 caption give 50+8 by 32+2+16+8, that is
    // 58×58.
    const QSize text = fontMetrics().size(Qt::TextHideMnemonic, this->text());
    const int pictureHeight = icon().isNull() ? 0 : iconSize().height() + Gap;
    const int inset = 2 * (Edge + Padding);
    return QSize(qMax(iconSize().width(), text.width()) + inset,
                 pictureHeight + text.height() + inset);
}

QRect PictureButton::captionRect(const QRect &content, int pictureHeight) const
{
    // The caption is measured wrapped to the content width. Picture, gap and caption are centred
    // as one block, and a block taller than the content starts at its top. Example: content 100
    // high, picture 32 and caption 16 make a 50-pixel block, so the offset is 25 and the caption
    // starts 25+32+2 = 59 below the content's top.
    const QRect needed = fontMetrics().boundingRect(content, CaptionFlags, text());
    const int blockHeight = pictureHeight + (pictureHeight > 0 ? Gap : 0) + needed.height();
    const int top = content.top() + qMax(0, (content.height() - blockHeight) / 2);
    return QRect(content.left(), top + pictureHeight + (pictureHeight > 0 ? Gap : 0),
                 content.width(), needed.height());
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, face);

    // Raised: light top-left, dark bottom-right; pressed: one dark line all round.
    const bool sunken = isDown();
    const QColor outer = QColor(32, 32, 32);
    const QColor shadow = face.darker(165);
    const QColor light = Qt::white;
    const int x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();
    if (sunken) {
        painter.setPen(outer);
        // Shrunk by one pixel because drawRect with a one-pixel pen covers one pixel more than the
        // rectangle's width and height.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(shadow);
        painter.drawLine(x0 + 1, y0 + 1, x1 - 1, y0 + 1);
        painter.drawLine(x0 + 1, y0 + 1, x0 + 1, y1 - 1);
    } else {
        painter.setPen(light);
        painter.drawLine(x0, y0, x1 - 1, y0);
        painter.drawLine(x0, y0, x0, y1 - 1);
        painter.setPen(outer);
        painter.drawLine(x0, y1, x1, y1);
        painter.drawLine(x1, y0, x1, y1);
        painter.setPen(shadow);
        painter.drawLine(x0 + 1, y1 - 1, x1 - 1, y1 - 1);
        painter.drawLine(x1 - 1, y0 + 1, x1 - 1, y1 - 1);
    }

    // While pressed, the content moves one pixel right and down, so the picture and caption look
    // pushed in.
    const int shift = sunken ? 1 : 0;
    const QRect content =
        r.adjusted(Edge + Padding, Edge + Padding, -(Edge + Padding), -(Edge + Padding))
            .translated(shift, shift);
    const QSize picture = icon().isNull() ? QSize() : iconSize();
    const QRect caption = captionRect(content, picture.height());

    if (!picture.isEmpty()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        // The picture sits Gap above the caption's top, so its place follows captionRect rather
        // than being worked out again.
        const QPoint at(content.left() + (content.width() - picture.width()) / 2,
                        caption.top() - Gap - picture.height());
        painter.drawPixmap(at, icon().pixmap(picture, devicePixelRatio(), mode));
    }
    style()->drawItemText(&painter, caption, CaptionFlags, palette(), isEnabled(), text(),
                          QPalette::ButtonText);

    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The focus rectangle lies one pixel inside the two-line edge. The extra pixel on the
        // right and bottom allows for drawRect's pen.
        painter.drawRect(r.adjusted(Edge + 1, Edge + 1, -(Edge + 2), -(Edge + 2)));
    }
}

void PictureButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click the button when no modifier other than the keypad one is held, so the
    // keypad's Enter works too. With Ctrl, Alt or Shift held, or for any other key, the base class
    // handles the key.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
