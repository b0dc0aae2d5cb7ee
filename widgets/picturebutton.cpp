#include "picturebutton.h"

#include "caption.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// The content sits this far inside the button's edge, and the picture this far above the
// caption; the dialogs' bevel leaves more room than the main window's.
struct Spacing
{
    int inset;
    int gap;
};

Spacing spacing(PictureButton::Bevel bevel)
{
    return bevel == PictureButton::Bevel::Form ? Spacing{2, 1} : Spacing{4, 2};
}

// No mnemonic flag: the caption is already as shown, and a lone "&" stays visible.
constexpr int CaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// Two frames: white and black outside, a lighter and a darker face inside; pressed, the
// outer frame turns dark above and left and the lower right flattens into the face.
void paintFormBevel(QPainter &painter, const QRect &all, const QColor &face, bool sunken)
{
    const QColor light = sunken ? face.darker(200) : QColor(Qt::white);
    const QColor midLight = sunken ? face.darker(140) : face.lighter(110);
    const QColor shadow = sunken ? face : face.darker(140);
    const QColor dark = sunken ? face : QColor(Qt::black);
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
}

// Raised: light top-left, near-black and a shadow bottom-right; pressed: one near-black
// line all round with the shadow inside it above and left.
void paintDialogBevel(QPainter &painter, const QRect &r, const QColor &face, bool sunken)
{
    const QColor outer(32, 32, 32);
    const QColor shadow = face.darker(165);
    const int x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();
    if (sunken) {
        painter.setPen(outer);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(shadow);
        painter.drawLine(x0 + 1, y0 + 1, x1 - 1, y0 + 1);
        painter.drawLine(x0 + 1, y0 + 1, x0 + 1, y1 - 1);
        return;
    }
    painter.setPen(Qt::white);
    painter.drawLine(x0, y0, x1 - 1, y0);
    painter.drawLine(x0, y0, x0, y1 - 1);
    painter.setPen(outer);
    painter.drawLine(x0, y1, x1, y1);
    painter.drawLine(x1, y0, x1, y1);
    painter.setPen(shadow);
    painter.drawLine(x0 + 1, y1 - 1, x1 - 1, y1 - 1);
    painter.drawLine(x1 - 1, y0 + 1, x1 - 1, y1 - 1);
}

} // namespace

PictureButton::PictureButton(QWidget *parent)
    : QAbstractButton(parent), m_faceColor(palette().button().color())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureButton::setBevel(Bevel bevel)
{
    m_bevel = bevel;
    updateGeometry();
    update();
}

void PictureButton::setFaceColor(const QColor &color)
{
    m_faceColor = color;
    update();
}

void PictureButton::setPicture(const QPixmap &picture)
{
    // Kept as the button's icon, so that anything asking a QAbstractButton for its icon
    // sees the picture.
    setIcon(QIcon(picture));
    setIconSize(picture.deviceIndependentSize().toSize());
}

QPixmap PictureButton::picture() const
{
    return icon().isNull() ? QPixmap() : icon().pixmap(iconSize());
}

QString PictureButton::shownCaption() const
{
    return ShownCaption(text());
}

QSize PictureButton::sizeHint() const
{
    const Spacing space = spacing(m_bevel);
    const QSize caption = fontMetrics().size(0, shownCaption());
    const QSize picture = icon().isNull() ? QSize(0, 0) : iconSize();
    const int gap = picture.height() > 0 && caption.height() > 0 ? space.gap : 0;
    // Two pixels more on each side keep the focus rectangle off the content.
    const int margin = 2 * (space.inset + 2);
    return QSize(qMax(caption.width(), picture.width()) + margin,
                 picture.height() + gap + caption.height() + margin);
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect all = rect();
    const bool sunken = isDown();
    painter.fillRect(all, m_faceColor);
    if (m_bevel == Bevel::Form)
        paintFormBevel(painter, all, m_faceColor, sunken);
    else
        paintDialogBevel(painter, all, m_faceColor, sunken);

    // Picture and caption form one block, centred; pressed, it moves one pixel down and right.
    const Spacing space = spacing(m_bevel);
    const QRect inside = all.adjusted(space.inset, space.inset, -space.inset, -space.inset)
                             .translated(sunken, sunken);
    const QString caption = shownCaption();
    const int captionHeight =
        caption.isEmpty()
            ? 0
            : fontMetrics()
                  .boundingRect(QRect(0, 0, inside.width(), 1000), CaptionFlags, caption)
                  .height();
    const QSize picture = icon().isNull() ? QSize(0, 0) : iconSize();
    const int gap = picture.height() > 0 && captionHeight > 0 ? space.gap : 0;
    const int block = picture.height() + gap + captionHeight;
    const int top = inside.top() + (inside.height() - block) / 2;

    if (!picture.isEmpty())
        paintPicture(painter, QPoint(inside.left() + (inside.width() - picture.width()) / 2, top));
    if (captionHeight > 0)
        paintCaption(painter, QRect(inside.left(), top + picture.height() + gap, inside.width(),
                                    captionHeight));

    if (hasFocus()) {
        // A dotted rectangle just inside the bevel, whenever the button has the focus.
        QPen dotted(palette().color(QPalette::Active, QPalette::ButtonText));
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(all.adjusted(3, 3, -4, -4));
    }
}

void PictureButton::paintPicture(QPainter &painter, const QPoint &at) const
{
    const QPixmap normal = icon().pixmap(iconSize(), devicePixelRatio(), QIcon::Normal);
    if (isEnabled()) {
        painter.drawPixmap(at, normal);
        return;
    }
    // Greyed against this button's own palette, not the application's.
    QStyleOption option;
    option.initFrom(this);
    painter.drawPixmap(at, style()->generatedIconPixmap(QIcon::Disabled, normal, &option));
}

void PictureButton::paintCaption(QPainter &painter, const QRect &area) const
{
    const QString caption = shownCaption();
    if (isEnabled()) {
        painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
        painter.drawText(area, CaptionFlags, caption);
        return;
    }
    // Engraved: a white copy one pixel down and right, under a darker shade of the face.
    painter.setPen(Qt::white);
    painter.drawText(area.translated(1, 1), CaptionFlags, caption);
    painter.setPen(m_faceColor.darker(160));
    painter.drawText(area, CaptionFlags, caption);
}

void PictureButton::keyPressEvent(QKeyEvent *event)
{
    // One click per press: holding Enter down does not repeat it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PictureButton::keyReleaseEvent(QKeyEvent *event)
{
    // The press has clicked already; the release belongs to no one else.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QAbstractButton::keyReleaseEvent(event);
}
