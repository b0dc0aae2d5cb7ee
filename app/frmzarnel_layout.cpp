// Geometry, fonts, colours, pictures and the tab order of the main window.

#include "frmzarnel_controls.h"

#include "formmetrics.h"
#include "frmzarnel.h"
#include "picturebutton.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>

namespace {

// The window's background, the face of every picture button and the background of Label12, in that
// order.
const QColor LightYellow(255, 255, 192);
const QColor LightBlue(192, 192, 255);
const QColor LightOrange(255, 224, 192);

// The tool tips of cmdSetting and cmdTransmit.
const QString SettingTip =
    QStringLiteral("Using a wire to connect Pin 1 and Pin2 before you click this button. ");
const QString TransmitTip =
    QStringLiteral("Remove the wire you connect to Pin 1 and Pin2 before you click this button. ");

} // namespace

// Used both for the window and for each row whose font family is nullptr.
QFont FrmZarnelFont()
{
    return FormMetrics::designFont(QStringLiteral("Arial"), 7.8);
}

void frmZarnel::applyLayout()
{
    // The client area as designed: 6408 by 7200 twips, which at 12 twips to the pixel is 534 by
    // 600 pixels.
    setFixedSize(FormMetrics::px(FrmZarnelWidthTwips), FormMetrics::px(FrmZarnelHeightTwips));
    setFont(FrmZarnelFont());

    const auto &rows = FrmZarnelControls();
    for (const ControlRow &row : rows) {
        QWidget *control = row.control.find(*this);
        // A row without a container is placed straight in the window.
        QWidget *container = row.container ? row.container(*this) : this;
        // The font before the move: the control then takes nothing new from its frame, and
        // is told of one font change instead of two.
        control->setFont(row.font.family ? FormMetrics::designFont(QLatin1String(row.font.family),
                                                                   row.font.points, row.font.bold)
                                         : FrmZarnelFont());
        // A control already in its container is left where it is, so only a control whose
        // container differs is moved.
        if (control->parentWidget() != container)
            control->setParent(container);
        // The twips count from the container's inside top-left corner, so a control in a frame
        // moves with that frame.
        control->setGeometry(
            FormMetrics::rect(row.place.left, row.place.top, row.place.width, row.place.height));
        // Labels stand behind the fields they overlap.
        if (qobject_cast<QLabel *>(control))
            control->lower();
    }

    // Keyboard order: ascending Tab over the controls that take the focus.
    std::vector<const ControlRow *> byTab;
    byTab.reserve(std::size(rows));
    for (const ControlRow &row : rows)
        byTab.push_back(&row);
    std::sort(byTab.begin(), byTab.end(),
              [](const ControlRow *a, const ControlRow *b) { return a->tab < b->tab; });
    QWidget *previous = nullptr;
    for (const ControlRow *row : byTab) {
        QWidget *control = row->control.find(*this);
        // Labels and frames take no Tab focus and are skipped, so the chain links each focusable
        // control to the next. With Tab 0 a label, 1 a field and 2 a button, the only link is
        // field to button.
        if (!(control->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void frmZarnel::applyLook()
{
    // A fixed-size window without a maximize button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, LightYellow);
    setPalette(yellow);
    // Without auto-fill the yellow window colour would not be painted.
    setAutoFillBackground(true);
    for (QFrame *borderless : {famSetting, famTransmit}) {
        // The frames keep the yellow from the window's palette, now without a border.
        borderless->setFrameShape(QFrame::NoFrame);
        borderless->setAutoFillBackground(true);
    }
    QPalette orange = Label12->palette();
    orange.setColor(QPalette::Window, LightOrange);
    Label12->setPalette(orange);
    Label12->setAutoFillBackground(true);

    // Every PictureButton under the window, those inside the frames as well.
    const auto buttons = findChildren<PictureButton *>();
    for (PictureButton *button : buttons)
        button->setFaceColor(LightBlue);
    const std::pair<PictureButton *, const char *> pictures[] = {
        {cmdOpen, "open"},       {cmdClose, "close"},       {cmdExit, "exit"},
        {cmdSetting, "setting"}, {cmdTransmit, "transmit"},
    };
    for (const auto &[button, picture] : pictures)
        button->setPicture(QPixmap(QStringLiteral(":/pictures/%1.gif").arg(picture)));
    const QPixmap icon(QStringLiteral(":/pictures/icon.gif"));
    // A picture that fails to load leaves the window's icon unset.
    if (!icon.isNull())
        setWindowIcon(icon);

    cmdSetting->setToolTip(SettingTip);
    cmdTransmit->setToolTip(TransmitTip);

    // The option buttons are one stop in the keyboard order: the chosen one.
    auto oneStop = [this] {
        for (QRadioButton *option : optSendWith)
            option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    oneStop();
    // The focus policies are set again after each toggle, so the stop follows the newly chosen
    // option.
    connect(m_sendWithGroup, &QButtonGroup::idToggled, this, oneStop);

    // Without a primary screen the window stays where it was placed.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect centred = rect();
        centred.moveCenter(screen->availableGeometry().center());
        move(centred.topLeft());
    }
    cmdSetting->setFocus();
}
