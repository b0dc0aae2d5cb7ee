#pragma once

#include <QDialog>

#include <array>

// What the two wiring dialogs share: a fixed pale cyan form with three lines of text, a
// picture of the modem and the Return button, laid out in twips. The dialogs keep no state;
// each showing builds a fresh one.
class WiringDialog : public QDialog
{
    Q_OBJECT

public:
    struct Text
    {
        const char *name;
        const char *text;
        int left, top, width, height; // twips
        double points;                // Arial, bold
    };

    struct Form
    {
        const char *caption;
        int width, height;         // client area, twips
        std::array<Text, 3> texts; // in the order they are drawn
        const char *picture;       // shown at its own size
        int pictureLeft, pictureTop;
        int returnLeft, returnTop;
    };

    // Where the dialogs' pictures live in the resources.
    static constexpr const char *TransmitPicture = ":/pictures/wiring-transmit.gif";
    static constexpr const char *SettingPicture = ":/pictures/wiring-setting.gif";
    static constexpr const char *ReturnPicture = ":/pictures/return.gif";

protected:
    explicit WiringDialog(const Form &form);

    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void Command1_Click();

private:
    void centreOnScreen();
};
