#pragma once

// A push button in the forms' graphical style: a flat face in one colour, a raised bevel,
// and an optional picture centred above the caption. Captions follow the forms' rule: "&&"
// shows as one "&", and no caption has a keyboard mnemonic. Like the platform buttons the
// forms were drawn for, a focused button is pressed by Enter and Return as well as by Space.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

class PictureButton : public QAbstractButton
{
    Q_OBJECT

public:
    // The main window's buttons have a thin two-line bevel; the dialogs' buttons a heavier
    // edge with more room around the picture and caption.
    enum class Bevel { Form, Dialog };
    Q_ENUM(Bevel)

    explicit PictureButton(QWidget *parent = nullptr);

    void setBevel(Bevel bevel);
    Bevel bevel() const { return m_bevel; }

    void setFaceColor(const QColor &color);
    QColor faceColor() const { return m_faceColor; }

    // Shown at its own size; a null pixmap removes the picture.
    void setPicture(const QPixmap &picture);
    QPixmap picture() const;

    // The caption as it is drawn.
    QString shownCaption() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void paintPicture(QPainter &painter, const QPoint &at) const;
    void paintCaption(QPainter &painter, const QRect &area) const;

    Bevel m_bevel = Bevel::Form;
    QColor m_faceColor;
};
