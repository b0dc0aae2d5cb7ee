/*
 * Builds the main window and brings it to its starting state. The constructor runs a fixed
 * sequence: window font, controls from the table, accessible names, geometry, look, signal wiring,
 * then Form_Load. Wiring comes before Form_Load because Form_Load's list choices are meant to
 * reach the handlers, as cboCOM's choice reaches the title. Form_Load fills each setting list in
 * the command set's order, picks default entries by index, takes the auto-send interval from its
 * field and leaves Close disabled until a port opens.
 */
#include "frmzarnel.h"

#include "apptitle.h"
#include "configprotocol.h"
#include "frmzarnel_controls.h"
#include "picturebutton.h"
#include "streamtextbox.h"
#include "terminalboxmenu.h"
#include "vbcombobox.h"

#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>

namespace {
// The version comes from build-time macros; writeTitle shows the three numbers joined by dots.
constexpr int VersionMajor = SETZARNEL_VERSION_MAJOR;
constexpr int VersionMinor = SETZARNEL_VERSION_MINOR;
constexpr int VersionRevision = SETZARNEL_VERSION_PATCH;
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
    // Each later step looks controls up through their members, so nothing may run before
    // createControls has filled them.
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
    // Only this window's connections are cut; other receivers of the port or the timer keep
    // theirs.
    Timer1.disconnect(this);
}

void frmZarnel::wireEvents()
{
    // Connected before Form_Load so that its setListIndex on cboCOM runs this handler.
    connect(cboCOM, &VbComboBox::Click, this, &frmZarnel::cboCOM_Click);
    explainPortNumbers();

    // Each entry pairs a button with its no-argument handler; clicked's bool argument is dropped,
    // which Qt allows for a slot with fewer parameters.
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
    // A button missing from this table never reaches its handler, since nothing else connects
    // clicked.
    for (const auto &[button, handler] : clicks)
        connect(button, &QAbstractButton::clicked, this, handler);
    // The boxes' menus clear through the buttons' own handlers.
    connect((new TerminalBoxMenu(txtSend, QStringLiteral("Send")))->clearAction(),
            &QAction::triggered, this, &frmZarnel::cmdClearSend_Click);
    connect((new TerminalBoxMenu(txtReceive, QStringLiteral("Receive")))->clearAction(),
            &QAction::triggered, this, &frmZarnel::Command1_Click);

    // An option button's Click comes when it becomes the chosen one.
    connect(m_sendWithGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // An exclusive group emits idToggled twice per change, false for the button left and true
        // for the one chosen; keeping only true gives one Click per choice. The id is the button's
        // array index, 0 to 4.
        if (checked)
            optSendWith_Click(qint16(id));
    });
    // Timer1's interval comes from txtInterval in Form_Load and from later handlers.
    connect(&Timer1, &VbTimer::Timer, this, &frmZarnel::Timer1_Timer);

    // New input only schedules the receive path; the read itself happens later, so that an
    // exchange holding an ExchangeGuard is left alone.
    connect(&MSComm1, &MSComm::readyRead, this, &frmZarnel::scheduleReceive);
    // The description of the loss is passed on to onCommLost.
    connect(&MSComm1, &MSComm::lost, this, &frmZarnel::onCommLost);

    // Made after the buttons are wired.
    createProfileMenu();
}

void frmZarnel::Form_Load()
{
    // Entry n-1 holds "COMn": COM1 to COM16, so index 0 is COM1.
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
    // Rates as decimal text in table order; setListIndex(4) below picks the fifth.
    for (const qint32 rate : zarnel::ModuleBaudRates)
        cboSetBaudrate->AddItem(QString::number(rate));
    fill(cboSetDataFormat, zarnel::DataFormatItems);
    // Upper-case hexadecimal digits 0 to F: n = 10 gives "A", n = 15 gives "F"; entry index equals
    // the digit's value.
    for (int n = 0; n < 16; ++n)
        cboSetChannel->AddItem(QString::number(n, 16).toUpper());
    for (int n = 0; n < 16; ++n)
        cboSetFrequency->AddItem(QString::number(n, 16).toUpper());

    // By the encoding-order rule these indices are the command-set values the window starts with,
    // e.g. duplex 1 and synchronisation 1.
    cboSetDuplex->setListIndex(1);
    cboSetMode->setListIndex(0);
    cboSetCOM->setListIndex(0);
    cboSetWay->setListIndex(1);
    cboSetBaudrate->setListIndex(4);
    cboSetDataFormat->setListIndex(0);
    cboSetChannel->setListIndex(0);
    cboSetFrequency->setListIndex(0);

    // Matches optSendWith[0], which createControls checks before idToggled is connected.
    SendWith = 0;
    // toShort gives 0 for text that is not a number or does not fit in 16 bits; the table's
    // starting text "500" gives 500.
    Timer1.setInterval(txtInterval->text().toShort());

    cboCOM->setListIndex(0); // runs cboCOM_Click
    // Index 2 of zarnel::PcBaudRates, which createControls put into this list.
    cboBaudrate->setListIndex(2);
    // No port is open yet, so only Open can start a connection.
    cmdClose->setEnabled(false);
    // Written here as well, so the title holds the port even if setting index 0 raised no Click.
    writeTitle();
}

// Choosing another port only renames the window; the port itself changes when it is opened.
void frmZarnel::cboCOM_Click()
{
    writeTitle();
}

void frmZarnel::writeTitle()
{
    // With "COM1" chosen the title reads AppTitle, two spaces, "V. " and the three version numbers
    // with dots, two spaces, then "COM1".
    setWindowTitle(QLatin1String(AppTitle) + QStringLiteral("  V. ") +
                   QString::number(VersionMajor) + QLatin1Char('.') +
                   QString::number(VersionMinor) + QLatin1Char('.') +
                   QString::number(VersionRevision) + QStringLiteral("  ") + cboCOM->text());
}
