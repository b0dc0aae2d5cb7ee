#pragma once

#include <QAbstractButton>
#include <QColor>

// A button in the graphical style of the forms: a flat face in one colour with a raised
// edge, and its picture centred above the caption. Like the platform buttons the forms
// were drawn for, a focused button is pressed by Enter and Return as well as by Space.
class PictureButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PictureButton(QWidget *parent = nullptr);

    // Shows the picture at its own size; the caption goes below it.
    void setPicture(const QPixmap &picture);
    void setFaceColor(const QColor &color);
    QColor faceColor() const { return face; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect captionRect(const QRect &content, int pictureHeight) const;

    QColor face;
};
