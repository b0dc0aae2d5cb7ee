#pragma once

// A push button in the form's graphical style: a flat background colour, a raised bevel,
// and an optional picture centred above the caption. The caption follows the button
// rules of the form: "&&" shows as one "&", and no caption has a keyboard mnemonic.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

class GraphicalButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit GraphicalButton(QWidget *parent = nullptr);

    void setBackColor(const QColor &color);
    QColor backColor() const { return m_backColor; }

    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

    // The caption as it is drawn.
    QString shownCaption() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QRect captionBounds(int width) const;

    QColor m_backColor{192, 192, 255};
    QPixmap m_picture;
};
