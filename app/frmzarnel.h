// The main window: every control under its design name, the form variables, and the
// handlers behind the controls. Handlers keep the design's names (control_Event). The class
// spreads over one file per job:
//   frmzarnel.h / .cpp           this map, start-up, wiring of the events, list fills, title
//   frmzarnel_controls.h / .cpp  the control table: type, name, caption, container, place,
//                                font, tab index, accessible name and label of each control,
//                                and the controls made from it
//   frmzarnel_layout.cpp         geometry, fonts and keyboard order from the table; colours,
//                                pictures, tool tips
//   frmzarnel_accessibility.cpp  accessible names and labels from the table, and those of
//                                the parts of lists and boxes
//   frmzarnel_port.cpp           the port connection and the receive path
//   frmzarnel_exchangesteps.cpp  the steps every exchange shares: locks, drain, write, the
//                                collection of a reply
//   frmzarnel_setting.cpp        setting mode
//   frmzarnel_test.cpp           test mode
//   frmzarnel_profiles.cpp       the setting frame's menu: profiles saved, loaded, applied
// A control lives in three places: its pointer below, its row in the table, and its
// wiring or list fill; none is found by its name.
//
// Sleeping on the window's own thread: the drains before and after each command (20 or
// 50 ms) are part of the modem's timing, not a wait for something to happen. The modem
// needs that quiet line to take a command and answer it; measured, the probe reads once
// 50 ms after its query, and the 24-character reply takes 25 ms at 9600 baud. A pause that
// short is not felt, and another thread would gain nothing: the next step waits for it.
//
// Reading the port: while the port is open, whatever arrives is appended to txtReceive by
// the receive path, which runs once per event-loop pass after MSComm1 reports new input.
// A handler that drains or reads the port itself holds an ExchangeGuard for as long as it
// does; the receive path leaves the input alone meanwhile, and runs once more when the
// last guard ends, so what arrived after the handler's last read shows at once.
//
// Unloading closes the port and ends the process: every window closes and every event
// loop, nested ones included, returns. A handler suspended in a wait or a modal dialog
// must check unloading() when it resumes and return.

#include "mscomm.h"
#include "vbtimer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

class PictureButton;
class QButtonGroup;
class QCloseEvent;
class QFrame;
class VbFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class StreamTextBox;
class VbComboBox;

class frmZarnel : public QWidget
{
    Q_OBJECT

public:
    explicit frmZarnel(QWidget *parent = nullptr);
    ~frmZarnel() override;

    // Reasons of a close request, as Form_QueryUnload receives them.
    enum QueryUnloadReason : qint16 { vbFormControlMenu = 0, vbFormCode = 1, vbAppWindows = 2 };

    // Marks an exchange with the port: the receive path waits until the last one ends.
    class ExchangeGuard
    {
    public:
        explicit ExchangeGuard(frmZarnel &form);
        ~ExchangeGuard();
        ExchangeGuard(const ExchangeGuard &) = delete;
        ExchangeGuard &operator=(const ExchangeGuard &) = delete;

    private:
        frmZarnel &m_form;
    };

    bool exchangeUnderWay() const { return m_exchanges > 0; }
    bool unloading() const { return m_unloading; }

    // --- Controls, by container ---
    // On the window
    VbFrame *Frame3 = nullptr;
    PictureButton *cmdSetting = nullptr;
    PictureButton *cmdTransmit = nullptr;
    PictureButton *cmdExit = nullptr;
    PictureButton *cmdCheckSetPin = nullptr;
    QFrame *famSetting = nullptr;
    QFrame *famTransmit = nullptr;
    // Frame3 "COM status"
    QLabel *Label11 = nullptr;
    VbComboBox *cboCOM = nullptr;
    QLabel *Label12 = nullptr;
    VbComboBox *cboBaudrate = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtLineControl = nullptr;
    PictureButton *cmdOpen = nullptr;
    PictureButton *cmdClose = nullptr;
    MSComm MSComm1;
    // famSetting
    VbFrame *Frame9 = nullptr;
    QLabel *Label5 = nullptr;
    VbComboBox *cboSetCOM = nullptr;
    QLabel *Label7 = nullptr;
    VbComboBox *cboSetMode = nullptr;
    VbComboBox *cboSetDuplex = nullptr;
    VbComboBox *cboSetWay = nullptr;
    PictureButton *cmdSetMode = nullptr;
    VbFrame *Frame4 = nullptr;
    QLabel *Label6 = nullptr;
    VbComboBox *cboSetBaudrate = nullptr;
    QLabel *Label8 = nullptr;
    VbComboBox *cboSetDataFormat = nullptr;
    PictureButton *cmdSetBD = nullptr;
    VbFrame *Frame5 = nullptr;
    QLabel *Label10 = nullptr;
    VbComboBox *cboSetFrequency = nullptr;
    PictureButton *cmdSetPN = nullptr;
    VbFrame *Frame6 = nullptr;
    QLabel *Label9 = nullptr;
    VbComboBox *cboSetChannel = nullptr;
    PictureButton *cmdSetCH = nullptr;
    PictureButton *cmdDiag = nullptr;
    PictureButton *cmdSave_Exit = nullptr;
    // famTransmit
    VbFrame *Frame10 = nullptr;
    std::array<QRadioButton *, 5> optSendWith{};
    QLabel *Label13 = nullptr;
    QLineEdit *txtString = nullptr;
    PictureButton *cmdSend = nullptr;
    VbFrame *Frame8 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtInterval = nullptr;
    PictureButton *cmdSet = nullptr;
    PictureButton *cmdAutoSend = nullptr;
    PictureButton *cmdStop = nullptr;
    QLabel *Label2 = nullptr;
    StreamTextBox *txtSend = nullptr;
    PictureButton *cmdClearSend = nullptr;
    QLabel *Label3 = nullptr;
    StreamTextBox *txtReceive = nullptr;
    PictureButton *Command1 = nullptr;
    VbTimer Timer1;

    // --- Form variables ---
    qint16 SendWith = 0;
    QString SendData;
    qint16 FMInterface = 0;
    qint16 FMWay = 0;
    qint16 FMMode = 0;
    qint16 FMDuplex = 0;
    QString StatusFM;
    QString StatusBD;
    QString StatusCH;
    QString StatusPN;
    QString StatusReply;
    QString DiscardBuf;
    // 1 when the last configuration-mode probe found the modem answering, else 0.
    qint16 SetPinOn = 0;

    // Never cancel; unloading always goes ahead.
    void Form_QueryUnload(qint16 &Cancel, qint16 UnloadMode);
    void Form_Unload(qint16 &Cancel);

public slots:
    void cboCOM_Click();

    void cmdOpen_Click();
    void cmdClose_Click();
    void cmdExit_Click();

    void cmdSetting_Click();
    void cmdCheckSetPin_Click();
    void cmdDiag_Click();
    void cmdSetMode_Click();
    void cmdSetBD_Click();
    void cmdSetCH_Click();
    void cmdSetPN_Click();
    void cmdSave_Exit_Click();

    void cmdTransmit_Click();
    void optSendWith_Click(qint16 Index);
    void cmdSend_Click();
    void cmdAutoSend_Click();
    void cmdSet_Click();
    void cmdStop_Click();
    void Timer1_Timer();
    void cmdClearSend_Click();
    void Command1_Click();

    // The setting frame's menu (frmzarnel_profiles.cpp).
    void saveProfile();
    void loadProfile();
    void applyProfile();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // From the control table (frmzarnel_controls.cpp).
    void createControls();
    void nameControls();
    void applyLayout();
    void applyLook();
    void wireEvents();
    void createProfileMenu();
    void Form_Load();
    void writeTitle();

    // Tool tips of the port list and its field name the device behind each number.
    void explainPortNumbers();
    void scheduleReceive();
    void receivePending();
    void onCommLost(const QString &description);

    // Keeps the setting buttons, the two mode buttons and the two send buttons disabled for
    // the length of an exchange, so that no click starts a second one or puts text between
    // its command and its answer on the same line. Nested locks share the outermost one.
    // States given meanwhile through setButtonEnabled(), or by code that
    // enables a locked button (Close), take effect when the last lock ends.
    class ButtonLock
    {
    public:
        explicit ButtonLock(frmZarnel &form);
        ~ButtonLock();
        ButtonLock(const ButtonLock &) = delete;
        ButtonLock &operator=(const ButtonLock &) = delete;

    private:
        frmZarnel &m_form;
    };
    void setButtonEnabled(QWidget *button, bool enabled);

    // Steps shared by the exchanges (frmzarnel_exchangesteps.cpp). Each bool is false when
    // the exchange must stop.
    bool portOpenOrSay();
    bool drain(quint32 ms);
    // Writes text; a write that fails is told in a message, unless the port closed meanwhile.
    bool writeOrSay(const QString &text);
    bool stillConnected() const;
    // The PC-side rate the port was opened with.
    qint32 pcBaudRate() const;
    enum class Collected { Complete, TimedOut, Ended };
    // Adds what arrives to text until it is complete, the wait runs out, or the port or the
    // window closes.
    Collected collectReply(int waitMs, QString &text, bool (*complete)(const QString &));
    Collected collectStatusReply(int waitMs, QString &text);

    // Setting mode (frmzarnel_setting.cpp).
    // The probe of cmdCheckSetPin_Click; false when the exchange must stop.
    bool checkSetPin();
    // One query of the probe and what came back by its read; false when the exchange must stop.
    bool probeOnce(QString &answer);
    // After a probe that heard nothing or noise, the other PC speeds of cboBaudrate on the same
    // port (frmzarnel_speedsearch.cpp). Switched: the port is open where the modem answers.
    enum class SpeedSearch { Switched, NotFound, Ended };
    SpeedSearch searchOtherSpeeds();
    // Opens MSComm1 again with the window's settings; false, told, when it cannot.
    bool reopenPort();
    QString portLabel() const;
    // Read Status; true when a complete reply was shown.
    bool readStatus();
    void showStatus(const QString &reply);
    using NamedList = std::pair<VbComboBox *, const char *>;
    bool entriesChosen(std::initializer_list<NamedList> lists);
    // A Set button whose one list gives the whole field (channel, P/N code).
    void setWholeField(const char *label, NamedList list);
    // Writes the command, reads the status back and names each list of the group whose
    // setting the modem did not take.
    void runSetCommand(const char *label, std::optional<qint16> value,
                       std::initializer_list<NamedList> group);
    // While a profile is applied: what runSetCommand found, told once for all fields.
    struct SetReport
    {
        bool readBack = false;
        QStringList refused;
    };
    SetReport *m_setReport = nullptr;

    // Steps shared by the senders (frmzarnel_test.cpp).
    // false, after telling why, when the string holds a character the line cannot carry.
    bool sendableOrSay();
    void composeSendData();
    // Writes SendData and echoes it; false, with the failure in errorString(), when the
    // device refused it.
    bool writeAndEcho();

    QButtonGroup *m_sendWithGroup = nullptr;
    QString m_probeAnswer;      // what the last probe's last query brought back
    bool m_probeHeard = false;  // something arrived during the last probe, even noise
    bool m_unendedText = false; // test mode wrote text without a final CR since the last probe
    int m_exchanges = 0;
    int m_buttonLocks = 0;
    QHash<QWidget *, bool> m_lockedEnabled; // what each locked button shows once unlocked
    bool m_receiveQueued = false;
    QElapsedTimer m_receiveShown; // since the receive path last showed something
    bool m_unloading = false;
    bool m_portLost = false; // the device went while open; Close has not been pressed since
    qint16 m_unloadMode = vbFormControlMenu;
};
