#pragma once

// A scroll bar that repaints only when it would look different. The receive box's range
// grows with every arrival, and a plain scroll bar repaints its whole length each time;
// with thousands of rows the slider moves by a pixel only every few hundred of them.

#include <QRect>
#include <QScrollBar>

class QuietScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void repaintIfChanged();

    struct Look
    {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &other) const
        {
            return slider == other.slider && atMinimum == other.atMinimum &&
                   atMaximum == other.atMaximum;
        }
    };
    Look look() const;

    Look m_drawn;
    bool m_hasDrawn = false;
    bool m_checkQueued = false;
};
