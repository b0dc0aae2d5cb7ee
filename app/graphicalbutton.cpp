/*
 * Draws and sizes the button from one caption, shownCaption(), so that sizeHint, the wrapping
 * measure in captionBounds and paintEvent all use the same text. paintEvent fills the background,
 * draws two nested one-pixel frames as the bevel, then centres the picture and caption as one
 * block inside it; the block shifts one pixel down and right while the button is pressed. Enter
 * and Return click the focused button as soon as they are pressed, and their release is dropped.
 */
#include "graphicalbutton.h"

#include "caption.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
// The two one-pixel frames together: all content starts this far in from each edge.
constexpr int Bevel = 2;
constexpr int Gap = 1; // between picture and caption
} // namespace

GraphicalButton::GraphicalButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rect itself, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphicalButton::setBackColor(const QColor &color)
{
    m_backColor = color;
    update();
}

void GraphicalButton::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // A new picture changes the size hint, so the layout is told before the repaint.
    updateGeometry();
    update();
}

QString GraphicalButton::shownCaption() const
{
    return ShownCaption(text());
}

// The 1000-pixel height is only a ceiling for the measure; the height of the returned rect is what
// the wrapped caption needs at this width.
QRect GraphicalButton::captionBounds(int width) const
{
    // Long captions wrap at blanks, as they do on the form's buttons.
    return fontMetrics().boundingRect(QRect(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap,
                                      shownCaption());
}

QSize GraphicalButton::sizeHint() const
{
    const QSize caption = fontMetrics().size(0, shownCaption());
    // The caption is measured here on one line, unwrapped. Example: a 60-pixel caption and a
    // 32-pixel picture give 60 + 4*2 + 8 = 76 pixels wide.
    const int width = qMax(caption.width(), m_picture.width()) + 4 * Bevel + 8;
    const int height =
        caption.height() + (m_picture.isNull() ? 0 : m_picture.height() + Gap) + 4 * Bevel + 4;
    return QSize(width, height);
}

void GraphicalButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect all = rect();
    const bool sunken = isDown();
    painter.fillRect(all, m_backColor);

    // Bevel: light above and left, shadow below and right; swapped while pressed.
    const QColor light = sunken ? m_backColor.darker(200) : QColor(Qt::white);
    const QColor midLight = sunken ? m_backColor.darker(140) : m_backColor.lighter(110);
    const QColor shadow = sunken ? m_backColor : m_backColor.darker(140);
    const QColor dark = sunken ? m_backColor : QColor(Qt::black);
    auto frame = [&painter](const QRect &r, const QColor &topLeft, const QColor &bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    frame(all, light, dark);
    frame(all.adjusted(1, 1, -1, -1), midLight, shadow);

    // The content area lies inside the bevel; while pressed it moves one pixel down and right, as
    // the bool converts to 0 or 1.
    const QRect inside = all.adjusted(Bevel, Bevel, -Bevel, -Bevel).translated(sunken, sunken);
    const int captionHeight = text().isEmpty() ? 0 : captionBounds(inside.width()).height();
    const int pictureHeight = m_picture.isNull() ? 0 : m_picture.height();
    // Gap separates picture and caption only when both are shown. Example: a 32-pixel picture and
    // a 14-pixel caption make a 47-pixel block, which starts (60 - 47) / 2 = 6 pixels down in a
    // 60-pixel inside.
    const int block = pictureHeight + (pictureHeight && captionHeight ? Gap : 0) + captionHeight;
    int top = inside.top() + (inside.height() - block) / 2;

    if (!m_picture.isNull()) {
        QStyleOption option;
        option.initFrom(this);
        // A disabled button shows the style's greyed version of the picture in place of the
        // picture itself.
        const QPixmap shownPicture =
            isEnabled() ? m_picture
                        : style()->generatedIconPixmap(QIcon::Disabled, m_picture, &option);
        // Placement uses device-independent pixels, so a high-DPI pixmap is centred by its logical
        // width, not its pixel width.
        const qreal dpr = m_picture.devicePixelRatio();
        const int w = int(m_picture.width() / dpr);
        painter.drawPixmap(inside.left() + (inside.width() - w) / 2, top, shownPicture);
        top += int(pictureHeight / dpr) + Gap;
    }
    if (captionHeight) {
        const QRect captionRect(inside.left(), top, inside.width(), captionHeight);
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        if (isEnabled()) {
            painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
            painter.drawText(captionRect, flags, shownCaption());
        } else {
            // Disabled captions are engraved: a light copy one pixel down and right.
            painter.setPen(Qt::white);
            painter.drawText(captionRect.translated(1, 1), flags, shownCaption());
            painter.setPen(m_backColor.darker(160));
            painter.drawText(captionRect, flags, shownCaption());
        }
    }

    if (hasFocus()) {
        // A dotted rectangle inside the bevel, shown whenever the button has the focus.
        QPen dotted(palette().color(QPalette::Active, QPalette::ButtonText));
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(all.adjusted(Bevel + 1, Bevel + 1, -Bevel - 2, -Bevel - 2));
    }
}

void GraphicalButton::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the button that has the focus, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The release of Enter is dropped, since its press never reached the base class.
void GraphicalButton::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QAbstractButton::keyReleaseEvent(event);
}
