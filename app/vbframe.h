#pragma once

// A captioned frame as the form draws it: an etched border whose top edge runs through the
// middle of the caption, the caption on the frame's own background. Controls inside are
// placed from the frame's outer top-left corner.

#include <QGroupBox>

class VbFrame : public QGroupBox
{
    Q_OBJECT

public:
    explicit VbFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
