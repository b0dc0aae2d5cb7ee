// Port connection, the receive path and unloading.

#include "frmzarnel.h"

#include "module1.h"
#include "msgbox.h"
#include "picturebutton.h"
#include "portlocator.h"
#include "streamtextbox.h"
#include "vbcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

// Says which device each port number names: the list's entries when it drops down, the
// field when its tool tip is due. Worked out only then, since adapters come and go.
class PortToolTips : public QObject
{
public:
    explicit PortToolTips(frmZarnel &form)
        : QObject(form.cboCOM), m_form(form), m_list(form.cboCOM), m_view(form.cboCOM->view())
    {
        m_list->installEventFilter(this);
        m_view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Other events also come while the window is taken down: only these two, which never
        // do, may touch the form.
        if (event->type() == QEvent::ToolTip && watched == m_list)
            m_list->setToolTip(fieldToolTip());
        else if (event->type() == QEvent::Show && watched == m_view)
            describeEntries();
        return false;
    }

private:
    QString fieldToolTip() const
    {
        const MSComm &comm = m_form.MSComm1;
        if (comm.portOpen())
            return QStringLiteral("COM%1 = %2, open").arg(comm.commPort()).arg(comm.device());
        const PortNumber port = PortNumberFrom(m_form.cboCOM->text());
        if (!port.number)
            return port.error;
        const QList<CommPortEntry> ports = CommPorts();
        const QString described = DescribeCommPort(*port.number, ports);
        const bool named = std::any_of(ports.cbegin(), ports.cend(), [&](const CommPortEntry &e) {
            return e.number == *port.number;
        });
        return named ? described
                     : QStringLiteral("%1. Ports found: %2").arg(described, ListCommPorts(ports));
    }

    void describeEntries()
    {
        VbComboBox *list = m_form.cboCOM;
        const QList<CommPortEntry> ports = CommPorts();
        for (int i = 0; i < list->count(); ++i) {
            const PortNumber port = PortNumberFrom(list->itemText(i));
            list->setItemData(i, port.number ? DescribeCommPort(*port.number, ports) : port.error,
                              Qt::ToolTipRole);
        }
    }

    frmZarnel &m_form;
    VbComboBox *m_list;
    QObject *m_view;
};

// How long the receive path gathers arrivals before it shows them: short enough to look
// immediate. While a stream goes on, it is shown at most every ReceiveFrameMs: still smooth
// to the eye, and a steady line then costs a couple of dozen draws a second.
constexpr int ReceiveCoalesceMs = 10;
constexpr int ReceiveFrameMs = 40;

} // namespace

void frmZarnel::explainPortNumbers()
{
    new PortToolTips(*this);
}

void frmZarnel::cmdOpen_Click()
{
    // Until this handler ends, its own drain is the only reader of the port; from then on
    // the receive path takes over whenever input arrives.
    ExchangeGuard exchange(*this);

    const PortNumber port = PortNumberFrom(cboCOM->text());
    if (!port.number) {
        MsgBox(port.error);
        return;
    }
    MSComm1.setCommPort(*port.number);
    MSComm1.setSettings(cboBaudrate->text() + QLatin1Char(',') + txtLineControl->text());
    if (!MSComm1.setPortOpen(true)) {
        // An open through a server waits; closing the window ends that wait, and then there
        // is nobody left to tell.
        if (!unloading())
            MsgBox(MSComm1.errorString());
        return;
    }

    cboCOM->setEnabled(false);
    cboBaudrate->setEnabled(false);
    cmdOpen->setEnabled(false);
    cmdClose->setEnabled(true);

    // What the modem sends in the first 20 ms is never shown.
    DiscardBuf = Drain(MSComm1, 20);
}

void frmZarnel::cmdClose_Click()
{
    m_portLost = false;
    // Closing drops input still pending, so it never reaches txtReceive.
    if (!MSComm1.setPortOpen(false))
        MsgBox(MSComm1.errorString());
    cboCOM->setEnabled(true);
    cboBaudrate->setEnabled(true);
    cmdOpen->setEnabled(true);
    cmdClose->setEnabled(false);
    cmdSetting->setEnabled(true);
    cmdTransmit->setEnabled(true);
    famSetting->setVisible(false);
    famTransmit->setVisible(false);
}

void frmZarnel::cmdExit_Click()
{
    m_unloadMode = vbFormCode;
    close();
}

void frmZarnel::scheduleReceive()
{
    // However many notifications come within a few milliseconds, one read takes them all
    // and the box is drawn once: a steady stream costs one append per interval, not one per
    // chunk that the device delivers.
    if (m_receiveQueued)
        return;
    m_receiveQueued = true;
    // A flood is taken as fast as it comes, in the serial layer's bounded pieces.
    const qint64 sinceShown =
        m_receiveShown.isValid() ? m_receiveShown.elapsed() : qint64(ReceiveFrameMs);
    const int delay = MSComm1.fastLine()
                          ? 0
                          : int(std::clamp<qint64>(ReceiveFrameMs - sinceShown, ReceiveCoalesceMs,
                                                   ReceiveFrameMs));
    QTimer::singleShot(delay, Qt::PreciseTimer, this, &frmZarnel::receivePending);
}

void frmZarnel::receivePending()
{
    m_receiveQueued = false;
    if (m_unloading || exchangeUnderWay() || !MSComm1.portOpen())
        return;
    if (MSComm1.inBufferCount() != 0) {
        MSComm1.setInputLen(0);
        txtReceive->append(MSComm1.input());
        txtReceive->setSelStart(txtReceive->length());
        m_receiveShown.start();
    }
}

void frmZarnel::onCommLost(const QString &description)
{
    // The port is closed already; the controls stay as they are until Close.
    m_portLost = true;
    if (m_unloading)
        return;
    // Nothing reaches the line any more: a repetition left running would only look as if it
    // went on.
    if (Timer1.enabled())
        cmdStop_Click();
    MsgBox(description);
}

void frmZarnel::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    const qint16 mode = m_unloadMode;
    m_unloadMode = vbFormControlMenu;
    qint16 cancel = 0;
    Form_QueryUnload(cancel, mode);
    Form_Unload(cancel);
    event->accept();
}

void frmZarnel::Form_QueryUnload(qint16 &Cancel, qint16 UnloadMode)
{
    Q_UNUSED(Cancel)
    Q_UNUSED(UnloadMode)
}

void frmZarnel::Form_Unload(qint16 &Cancel)
{
    Q_UNUSED(Cancel)
    // Closing cannot fail, and nothing would be left to tell it: the process ends.
    if (MSComm1.portOpen())
        static_cast<void>(MSComm1.setPortOpen(false));
    m_unloading = true;
    Timer1.setEnabled(false);

    // Dialogs still open go with the window; exit() also ends every nested event loop, so
    // a handler suspended in a dialog or a wait resumes, sees unloading() and returns.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QPointer<QWidget> window : windows) {
        // Closing one window may delete another.
        if (window && window != this && window->isVisible())
            window->close();
    }
    QCoreApplication::exit(0);
}
