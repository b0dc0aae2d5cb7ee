#include "frmzarnel.h"

#include "apptitle.h"
#include "configprotocol.h"
#include "frmzarnel_layout.h"
#include "picturebutton.h"
#include "streamtextbox.h"
#include "vbcombobox.h"
#include "vbframe.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <type_traits>

namespace {
constexpr int VersionMajor = SETZARNEL_VERSION_MAJOR;
constexpr int VersionMinor = SETZARNEL_VERSION_MINOR;
constexpr int VersionRevision = SETZARNEL_VERSION_PATCH;

template <typename Control>
Control *make(QWidget *form, const char *name, const QString &caption = QString())
{
    auto *control = new Control(form);
    control->setObjectName(QLatin1String(name));
    if constexpr (std::is_base_of_v<QGroupBox, Control>) {
        control->setTitle(caption);
    } else if constexpr (std::is_base_of_v<QAbstractButton, Control> ||
                         std::is_base_of_v<QLabel, Control> ||
                         std::is_base_of_v<QLineEdit, Control>) {
        control->setText(caption);
    }
    return control;
}
} // namespace

frmZarnel::frmZarnel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmZarnel"));
    setWindowTitle(QLatin1String(AppTitle));
    MSComm1.setObjectName(QStringLiteral("MSComm1"));
    Timer1.setObjectName(QStringLiteral("Timer1"));
    // Before the controls: a caption measured in the toolkit's default font would load
    // that font's file only for it to be replaced by the layout.
    setFont(FrmZarnelFont());
    createControls();
    nameControls();
    applyLayout();
    applyLook();
    wireEvents();
    Form_Load();
}

frmZarnel::~frmZarnel()
{
    // Nothing may reach the handlers while the controls are taken down.
    MSComm1.disconnect(this);
    Timer1.disconnect(this);
}

// The window definition: every control with its design caption or text.
void frmZarnel::createControls()
{
    Frame3 = make<VbFrame>(this, "Frame3", QStringLiteral("COM status"));
    cmdSetting = make<PictureButton>(this, "cmdSetting", QStringLiteral("Set the Zarnel"));
    cmdTransmit = make<PictureButton>(this, "cmdTransmit", QStringLiteral("Test the Zarnel"));
    cmdExit = make<PictureButton>(this, "cmdExit", QStringLiteral("Exit Program"));
    cmdCheckSetPin = make<PictureButton>(this, "cmdCheckSetPin", QStringLiteral("ChechSetPin"));
    famSetting = make<QFrame>(this, "famSetting");
    famTransmit = make<QFrame>(this, "famTransmit");

    Label11 = make<QLabel>(this, "Label11", QStringLiteral("Port"));
    cboCOM = make<VbComboBox>(this, "cboCOM");
    Label12 = make<QLabel>(this, "Label12", QStringLiteral("Baud Rate"));
    cboBaudrate = make<VbComboBox>(this, "cboBaudrate");
    for (const qint32 rate : zarnel::PcBaudRates)
        cboBaudrate->AddItem(QString::number(rate));
    Label4 = make<QLabel>(this, "Label4", QStringLiteral("Line control : "));
    txtLineControl = make<QLineEdit>(this, "txtLineControl", QStringLiteral("N,8,1"));
    cmdOpen = make<PictureButton>(this, "cmdOpen", QStringLiteral("Open"));
    cmdClose = make<PictureButton>(this, "cmdClose", QStringLiteral("Close"));

    Frame9 = make<VbFrame>(this, "Frame9", QStringLiteral("Interface && Mode Status"));
    Label5 = make<QLabel>(this, "Label5", QStringLiteral("Interface:"));
    cboSetCOM = make<VbComboBox>(this, "cboSetCOM");
    Label7 = make<QLabel>(this, "Label7", QStringLiteral("Mode:"));
    cboSetMode = make<VbComboBox>(this, "cboSetMode");
    cboSetDuplex = make<VbComboBox>(this, "cboSetDuplex");
    cboSetWay = make<VbComboBox>(this, "cboSetWay");
    cmdSetMode = make<PictureButton>(this, "cmdSetMode", QStringLiteral("Set"));
    Frame4 = make<VbFrame>(this, "Frame4", QStringLiteral("Set Baud rate && Data Format"));
    Label6 = make<QLabel>(this, "Label6", QStringLiteral("Baudrate:"));
    cboSetBaudrate = make<VbComboBox>(this, "cboSetBaudrate");
    Label8 = make<QLabel>(this, "Label8", QStringLiteral("Data Format:"));
    cboSetDataFormat = make<VbComboBox>(this, "cboSetDataFormat");
    cmdSetBD = make<PictureButton>(this, "cmdSetBD", QStringLiteral("Set"));
    Frame5 = make<VbFrame>(this, "Frame5", QStringLiteral("Set P/N code"));
    Label10 = make<QLabel>(this, "Label10", QStringLiteral("P/N Code:"));
    cboSetFrequency = make<VbComboBox>(this, "cboSetFrequency");
    cmdSetPN = make<PictureButton>(this, "cmdSetPN", QStringLiteral("Set"));
    Frame6 = make<VbFrame>(this, "Frame6", QStringLiteral("Set Channel"));
    Label9 = make<QLabel>(this, "Label9", QStringLiteral("Channel:"));
    cboSetChannel = make<VbComboBox>(this, "cboSetChannel");
    cmdSetCH = make<PictureButton>(this, "cmdSetCH", QStringLiteral("Set"));
    cmdDiag = make<PictureButton>(this, "cmdDiag", QStringLiteral("Read Status"));
    cmdSave_Exit = make<PictureButton>(this, "cmdSave_Exit", QStringLiteral("Save && Exit"));

    Frame10 = make<VbFrame>(this, "Frame10", QStringLiteral("Send string with"));
    const char *endings[] = {"None", "CR", "LF", "LF_CR", "CR_LF"};
    m_sendWithGroup = new QButtonGroup(this);
    for (int i = 0; i < int(optSendWith.size()); ++i) {
        const QByteArray name = "optSendWith(" + QByteArray::number(i) + ')';
        optSendWith[size_t(i)] =
            make<QRadioButton>(this, name.constData(), QLatin1String(endings[i]));
        m_sendWithGroup->addButton(optSendWith[size_t(i)], i);
    }
    optSendWith[0]->setChecked(true);
    Label13 = make<QLabel>(this, "Label13", QStringLiteral("Trnsmit string:"));
    txtString = make<QLineEdit>(this, "txtString", QStringLiteral("String"));
    cmdSend = make<PictureButton>(this, "cmdSend", QStringLiteral("Send"));
    Frame8 = make<VbFrame>(this, "Frame8", QStringLiteral("Auto send"));
    Label1 = make<QLabel>(this, "Label1", QStringLiteral("Interval"));
    txtInterval = make<QLineEdit>(this, "txtInterval", QStringLiteral("500"));
    cmdSet = make<PictureButton>(this, "cmdSet", QStringLiteral("Set"));
    cmdAutoSend = make<PictureButton>(this, "cmdAutoSend", QStringLiteral("Send"));
    cmdStop = make<PictureButton>(this, "cmdStop", QStringLiteral("Stop"));
    Label2 = make<QLabel>(this, "Label2", QStringLiteral("Send"));
    txtSend = make<StreamTextBox>(this, "txtSend");
    cmdClearSend = make<PictureButton>(this, "cmdClearSend", QStringLiteral("Clear"));
    Label3 = make<QLabel>(this, "Label3", QStringLiteral("Receive"));
    txtReceive = make<StreamTextBox>(this, "txtReceive");
    Command1 = make<PictureButton>(this, "Command1", QStringLiteral("Clear"));

    // Set at design time: the frames and the probe button start hidden.
    famSetting->setVisible(false);
    famTransmit->setVisible(false);
    cmdCheckSetPin->setVisible(false);
}

void frmZarnel::wireEvents()
{
    connect(cboCOM, &VbComboBox::Click, this, &frmZarnel::cboCOM_Click);
    explainPortNumbers();

    const std::pair<PictureButton *, void (frmZarnel::*)()> clicks[] = {
        {cmdOpen, &frmZarnel::cmdOpen_Click},
        {cmdClose, &frmZarnel::cmdClose_Click},
        {cmdExit, &frmZarnel::cmdExit_Click},
        {cmdSetting, &frmZarnel::cmdSetting_Click},
        {cmdCheckSetPin, &frmZarnel::cmdCheckSetPin_Click},
        {cmdDiag, &frmZarnel::cmdDiag_Click},
        {cmdSetMode, &frmZarnel::cmdSetMode_Click},
        {cmdSetBD, &frmZarnel::cmdSetBD_Click},
        {cmdSetCH, &frmZarnel::cmdSetCH_Click},
        {cmdSetPN, &frmZarnel::cmdSetPN_Click},
        {cmdSave_Exit, &frmZarnel::cmdSave_Exit_Click},
        {cmdTransmit, &frmZarnel::cmdTransmit_Click},
        {cmdSend, &frmZarnel::cmdSend_Click},
        {cmdAutoSend, &frmZarnel::cmdAutoSend_Click},
        {cmdSet, &frmZarnel::cmdSet_Click},
        {cmdStop, &frmZarnel::cmdStop_Click},
        {cmdClearSend, &frmZarnel::cmdClearSend_Click},
        {Command1, &frmZarnel::Command1_Click},
    };
    for (const auto &[button, handler] : clicks)
        connect(button, &QAbstractButton::clicked, this, handler);

    // An option button's Click comes when it becomes the chosen one.
    connect(m_sendWithGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            optSendWith_Click(qint16(id));
    });
    connect(&Timer1, &VbTimer::Timer, this, &frmZarnel::Timer1_Timer);

    connect(&MSComm1, &MSComm::readyRead, this, &frmZarnel::scheduleReceive);
    connect(&MSComm1, &MSComm::lost, this, &frmZarnel::onCommLost);
}

void frmZarnel::Form_Load()
{
    for (int n = 1; n <= 16; ++n)
        cboCOM->AddItem(QStringLiteral("COM") + QString::number(n));

    // Each list in encoding order: an entry's index is its value in the command set.
    const auto fill = [](VbComboBox *list, const auto &items) {
        for (const char *item : items)
            list->AddItem(QLatin1String(item));
    };
    fill(cboSetDuplex, zarnel::DuplexItems);
    fill(cboSetMode, zarnel::ModeItems);
    fill(cboSetCOM, zarnel::InterfaceItems);
    fill(cboSetWay, zarnel::SyncItems);
    for (const qint32 rate : zarnel::ModuleBaudRates)
        cboSetBaudrate->AddItem(QString::number(rate));
    fill(cboSetDataFormat, zarnel::DataFormatItems);
    for (int n = 0; n < 16; ++n)
        cboSetChannel->AddItem(QString::number(n, 16).toUpper());
    for (int n = 0; n < 16; ++n)
        cboSetFrequency->AddItem(QString::number(n, 16).toUpper());

    cboSetDuplex->setListIndex(1);
    cboSetMode->setListIndex(0);
    cboSetCOM->setListIndex(0);
    cboSetWay->setListIndex(1);
    cboSetBaudrate->setListIndex(4);
    cboSetDataFormat->setListIndex(0);
    cboSetChannel->setListIndex(0);
    cboSetFrequency->setListIndex(0);

    SendWith = 0;
    Timer1.setInterval(txtInterval->text().toShort());

    cboCOM->setListIndex(0); // runs cboCOM_Click
    cboBaudrate->setListIndex(2);
    cmdClose->setEnabled(false);
    writeTitle();
}

void frmZarnel::cboCOM_Click()
{
    writeTitle();
}

void frmZarnel::writeTitle()
{
    setWindowTitle(QLatin1String(AppTitle) + QStringLiteral("  V. ") +
                   QString::number(VersionMajor) + QLatin1Char('.') +
                   QString::number(VersionMinor) + QLatin1Char('.') +
                   QString::number(VersionRevision) + QStringLiteral("  ") + cboCOM->text());
}
