// Geometry, fonts, colours, pictures and the tab order of the main window.

#include "frmzarnel_layout.h"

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

const QColor LightYellow(255, 255, 192);
const QColor LightBlue(192, 192, 255);
const QColor LightOrange(255, 224, 192);

const QString SettingTip =
    QStringLiteral("Using a wire to connect Pin 1 and Pin2 before you click this button. ");
const QString TransmitTip =
    QStringLiteral("Remove the wire you connect to Pin 1 and Pin2 before you click this button. ");

} // namespace

QFont FrmZarnelFont()
{
    return FormMetrics::designFont(QStringLiteral("Arial"), 7.8);
}

const std::vector<ControlPlacement> &FrmZarnelLayout()
{
    static const std::vector<ControlPlacement> rows = {
        // name, in, left, top, width, height, font, points, bold, tab
        {"Frame3", "window", 600, 120, 2652, 2172, "Arial", 10.8, true, 2},
        {"Label11", "Frame3", 120, 360, 732, 252, "Arial", 9, true, 57},
        {"Label12", "Frame3", 1320, 360, 972, 252, "Arial", 9, true, 58},
        {"cboCOM", "Frame3", 120, 600, 972, 288, nullptr, 0, false, 7},
        {"cboBaudrate", "Frame3", 1320, 600, 1005, 288, nullptr, 0, false, 6},
        {"Label4", "Frame3", 120, 1056, 1212, 192, "Arial", 9, true, 8},
        {"txtLineControl", "Frame3", 1350, 960, 1005, 285, nullptr, 0, false, 3},
        {"cmdOpen", "Frame3", 120, 1320, 732, 735, "Arial", 7.8, true, 5},
        {"cmdClose", "Frame3", 1560, 1320, 732, 735, "Arial", 7.8, true, 4},
        {"cmdSetting", "window", 3480, 480, 972, 972, "Arial", 7.8, true, 0},
        {"cmdTransmit", "window", 4680, 480, 972, 972, "Arial", 7.8, true, 1},
        {"cmdExit", "window", 3840, 1560, 1452, 732, "Arial", 7.8, true, 9},
        {"cmdCheckSetPin", "window", 4080, 120, 1212, 372, "MS Sans Serif", 7.8, false, 10},
        {"famSetting", "window", 480, 2520, 5412, 4212, "MS Sans Serif", 7.8, false, 11},
        {"Frame9", "famSetting", 120, 120, 2532, 2412, "Arial", 8.4, true, 19},
        {"Label5", "Frame9", 120, 240, 732, 252, nullptr, 0, false, 26},
        {"cboSetCOM", "Frame9", 1080, 240, 1212, 288, nullptr, 0, false, 24},
        {"Label7", "Frame9", 120, 600, 492, 252, nullptr, 0, false, 25},
        {"cboSetMode", "Frame9", 1080, 600, 1212, 288, nullptr, 0, false, 23},
        {"cboSetDuplex", "Frame9", 1080, 960, 1212, 288, nullptr, 0, false, 22},
        {"cboSetWay", "Frame9", 1080, 1320, 1212, 288, nullptr, 0, false, 21},
        {"cmdSetMode", "Frame9", 1080, 1800, 1212, 372, "Arial", 9.6, true, 20},
        {"Frame4", "famSetting", 2760, 120, 2532, 2412, "Arial", 8.4, true, 13},
        {"Label6", "Frame4", 120, 240, 732, 252, nullptr, 0, false, 17},
        {"cboSetBaudrate", "Frame4", 1200, 240, 1092, 288, nullptr, 0, false, 14},
        {"Label8", "Frame4", 120, 960, 972, 252, nullptr, 0, false, 18},
        {"cboSetDataFormat", "Frame4", 1200, 960, 1092, 288, nullptr, 0, false, 15},
        {"cmdSetBD", "Frame4", 1200, 1800, 1092, 375, "Arial", 9.6, true, 16},
        {"Frame5", "famSetting", 120, 2640, 2532, 732, "Arial", 9.6, true, 12},
        {"Label10", "Frame5", 120, 240, 852, 252, nullptr, 0, false, 54},
        {"cboSetFrequency", "Frame5", 960, 240, 732, 288, nullptr, 0, false, 51},
        {"cmdSetPN", "Frame5", 1800, 240, 612, 375, "Arial", 9, true, 52},
        {"Frame6", "famSetting", 2760, 2640, 2532, 732, "Arial", 9.6, true, 27},
        {"Label9", "Frame6", 120, 240, 612, 252, nullptr, 0, false, 53},
        {"cboSetChannel", "Frame6", 840, 240, 732, 288, nullptr, 0, false, 55},
        {"cmdSetCH", "Frame6", 1680, 240, 612, 375, "Arial", 9, true, 56},
        {"cmdDiag", "famSetting", 1320, 3480, 1332, 492, "Arial", 10.2, true, 49},
        {"cmdSave_Exit", "famSetting", 2640, 3480, 1332, 492, "Arial", 10.2, true, 50},
        {"famTransmit", "window", 600, 2520, 5292, 3972, "MS Sans Serif", 7.8, false, 28},
        {"Frame10", "famTransmit", 0, 0, 2535, 1212, "Arial", 10.8, true, 40},
        {"optSendWith(0)", "Frame10", 180, 360, 735, 195, nullptr, 0, false, 41},
        {"optSendWith(1)", "Frame10", 180, 648, 735, 195, nullptr, 0, false, 42},
        {"optSendWith(2)", "Frame10", 192, 948, 735, 195, nullptr, 0, false, 43},
        {"optSendWith(3)", "Frame10", 1350, 360, 915, 195, nullptr, 0, false, 44},
        {"optSendWith(4)", "Frame10", 1350, 630, 915, 195, nullptr, 0, false, 45},
        {"Frame8", "famTransmit", 2760, 0, 2412, 1188, "Arial", 10.8, true, 32},
        {"Label1", "Frame8", 120, 360, 732, 288, nullptr, 0, false, 37},
        {"txtInterval", "Frame8", 720, 360, 645, 285, nullptr, 0, false, 33},
        {"cmdSet", "Frame8", 1560, 360, 735, 285, nullptr, 0, false, 34},
        {"cmdAutoSend", "Frame8", 120, 720, 972, 372, nullptr, 0, false, 35},
        {"cmdStop", "Frame8", 1320, 720, 972, 372, nullptr, 0, false, 36},
        {"txtString", "famTransmit", 1200, 1320, 2772, 375, "Arial", 9.6, false, 38},
        {"cmdSend", "famTransmit", 4200, 1320, 972, 375, nullptr, 0, false, 39},
        {"Label13", "famTransmit", 0, 1440, 1212, 252, "Arial", 7.8, true, 59},
        {"Label2", "famTransmit", 0, 1800, 648, 288, nullptr, 0, false, 47},
        {"Label3", "famTransmit", 2760, 1800, 828, 288, nullptr, 0, false, 48},
        {"txtSend", "famTransmit", 0, 2160, 2532, 1275, nullptr, 0, false, 46},
        {"txtReceive", "famTransmit", 2640, 2160, 2535, 1275, nullptr, 0, false, 29},
        {"cmdClearSend", "famTransmit", 0, 3480, 2532, 375, nullptr, 0, false, 30},
        {"Command1", "famTransmit", 2640, 3480, 2535, 375, nullptr, 0, false, 31},
    };
    return rows;
}

void frmZarnel::applyLayout()
{
    setFixedSize(FormMetrics::px(FrmZarnelWidthTwips), FormMetrics::px(FrmZarnelHeightTwips));
    setFont(FrmZarnelFont());

    const auto &rows = FrmZarnelLayout();
    for (const ControlPlacement &row : rows) {
        auto *control = findChild<QWidget *>(QLatin1String(row.name));
        Q_ASSERT_X(control, "frmZarnel::applyLayout", row.name);
        QWidget *container = qstrcmp(row.container, "window") == 0
                                 ? this
                                 : findChild<QWidget *>(QLatin1String(row.container));
        Q_ASSERT_X(container, "frmZarnel::applyLayout", row.container);
        // The font before the move: the control then takes nothing new from its frame, and
        // is told of one font change instead of two.
        control->setFont(row.fontFamily ? FormMetrics::designFont(QLatin1String(row.fontFamily),
                                                                  row.fontPoints, row.bold)
                                        : FrmZarnelFont());
        if (control->parentWidget() != container)
            control->setParent(container);
        control->setGeometry(FormMetrics::rect(row.left, row.top, row.width, row.height));
        // Labels stand behind the fields they overlap.
        if (qobject_cast<QLabel *>(control))
            control->lower();
    }

    // Keyboard order: ascending Tab over the controls that take the focus.
    std::vector<const ControlPlacement *> byTab;
    for (const ControlPlacement &row : rows)
        byTab.push_back(&row);
    std::sort(byTab.begin(), byTab.end(),
              [](const ControlPlacement *a, const ControlPlacement *b) { return a->tab < b->tab; });
    QWidget *previous = nullptr;
    for (const ControlPlacement *row : byTab) {
        auto *control = findChild<QWidget *>(QLatin1String(row->name));
        if (!(control->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void frmZarnel::applyLook()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, LightYellow);
    setPalette(yellow);
    setAutoFillBackground(true);
    for (QFrame *borderless : {famSetting, famTransmit}) {
        borderless->setFrameShape(QFrame::NoFrame);
        borderless->setAutoFillBackground(true);
    }
    QPalette orange = Label12->palette();
    orange.setColor(QPalette::Window, LightOrange);
    Label12->setPalette(orange);
    Label12->setAutoFillBackground(true);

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
    connect(m_sendWithGroup, &QButtonGroup::idToggled, this, oneStop);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect centred = rect();
        centred.moveCenter(screen->availableGeometry().center());
        move(centred.topLeft());
    }
    cmdSetting->setFocus();
}
