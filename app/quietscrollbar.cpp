#include "quietscrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

QuietScrollBar::Look QuietScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look now;
    now.slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Styles draw the arrow buttons differently at either end.
    now.atMinimum = value() == minimum();
    now.atMaximum = value() == maximum();
    return now;
}

void QuietScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange || !m_hasDrawn ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Range and value change one after the other (the range grows, then the view follows
    // the end), so the bar is judged once both are done, against what was last drawn.
    if (!m_checkQueued) {
        m_checkQueued = true;
        QMetaObject::invokeMethod(this, &QuietScrollBar::repaintIfChanged, Qt::QueuedConnection);
    }
}

void QuietScrollBar::repaintIfChanged()
{
    m_checkQueued = false;
    if (!(look() == m_drawn))
        update();
}

void QuietScrollBar::paintEvent(QPaintEvent *event)
{
    m_drawn = look();
    m_hasDrawn = true;
    QScrollBar::paintEvent(event);
}
