#pragma once

// The window against a simulated Zarnel on a pseudo-terminal, for the end-to-end tests of
// setting mode and test mode. Include after <QtTest> and formtesting.h.
//
// The modem runs on its own thread: the window's handlers block theirs with Sleep while the
// modem has to answer. Message boxes are caught (MessageCatcher); the wiring dialogs are
// closed with their Return button as soon as they show.

#include "frmzarnel.h"
#include "picturebutton.h"
#include "simulatedzarnelthread.h"
#include "statusqueries.h"
#include "vbcombobox.h"
#include "wiringdialog.h"

#include <QAbstractButton>
#include <QPointer>
#include <QRadioButton>
#include <functional>
#include <memory>

// One thing the tool wrote, as the modem received it: the bytes up to and including a CR
// (or the rest after the last CR), with the times of its first and last byte.
struct LineCommand
{
    QByteArray bytes;
    qint64 firstNs = 0;
    qint64 lastNs = 0;
};

inline QList<LineCommand> ReceivedCommands(const QList<LineByte> &log)
{
    QList<LineCommand> commands;
    bool open = false;
    for (const LineByte &b : log) {
        if (b.direction != LineByte::Received)
            continue;
        if (!open) {
            commands.append({QByteArray(), b.ns, b.ns});
            open = true;
        }
        commands.last().bytes += b.byte;
        commands.last().lastNs = b.ns;
        if (b.byte == '\r')
            open = false;
    }
    return commands;
}

inline qint64 Ms(qint64 ns)
{
    return ns / 1000000;
}

// Shows of wiring dialogs, in order; each is closed by a click on its Return button once its
// modal loop runs. onShown runs first, while the dialog is up.
class WiringDialogCloser : public QObject
{
public:
    WiringDialogCloser() { qApp->installEventFilter(this); }
    ~WiringDialogCloser() override { qApp->removeEventFilter(this); }

    QStringList shown;
    std::function<void()> onShown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<WiringDialog *>(watched);
        if (!dialog || event->type() != QEvent::Show)
            return false;
        shown << QString::fromLatin1(dialog->metaObject()->className()) +
                     (dialog->isModal() ? QString() : QStringLiteral(" (not modal)"));
        if (onShown)
            onShown();
        QTimer::singleShot(0, this, [d = QPointer<WiringDialog>(dialog)] {
            if (!d || !QTest::qWaitForWindowExposed(d))
                return;
            auto *ret = d->findChild<QAbstractButton *>(QStringLiteral("Command1"));
            if (ret && ret->isVisible() && ret->isEnabled())
                QTest::mouseClick(ret, Qt::LeftButton);
        });
        return false;
    }
};

// Runs an action on the test's thread when the modem has taken its n-th status query
// ("L" CR), counted from 1. The window is then waiting for the answer, in Read Status's
// collection or in nothing at all, so the action runs inside that wait.
class OnStatusQuery : public QObject
{
public:
    OnStatusQuery(SimulatedZarnel *engine, int n, std::function<void()> action)
        : m_n(n), m_action(std::move(action))
    {
        OnEachStatusQuery(engine, this, [this](int seen) {
            if (seen == m_n && m_action)
                std::exchange(m_action, nullptr)();
        });
    }

private:
    int m_n;
    std::function<void()> m_action;
};

class ZarnelBench
{
public:
    static constexpr int Com = 4;

    SimulatedZarnelThread sim;
    MessageCatcher messages;
    WiringDialogCloser dialogs;
    std::unique_ptr<frmZarnel> form;

    // Starts the modem (wired: in configuration mode) on COMn and shows the window with
    // that port chosen. Returns what failed.
    QString start(bool wired)
    {
        const QString error = sim.call([wired](SimulatedZarnel &m) {
            m.setWired(wired);
            return m.start() && m.linkAs(Com) ? QString() : m.errorString();
        });
        if (!error.isEmpty())
            return error;
        form = std::make_unique<frmZarnel>();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return QStringLiteral("the window was not shown");
        form->cboCOM->setListIndex(Com - 1);
        return QString();
    }

    // A click as the user makes it, on a button that the user can click; at its centre, or
    // at `at` (an option button takes clicks on its circle and caption only).
    [[nodiscard]] bool click(QAbstractButton *button, QPoint at = QPoint())
    {
        if (!button->isVisible() || !button->isEnabled()) {
            qWarning("%s cannot be clicked (visible %d, enabled %d)",
                     qPrintable(button->objectName()), button->isVisible(), button->isEnabled());
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
        return true;
    }
    [[nodiscard]] bool chooseLineEnding(int index)
    {
        QAbstractButton *option = form->optSendWith.at(size_t(index));
        return click(option, QPoint(6, option->height() / 2)) && option->isChecked();
    }

    [[nodiscard]] bool open(const QString &baud = QStringLiteral("9600"))
    {
        form->cboBaudrate->setText(baud);
        return click(form->cmdOpen) && form->MSComm1.portOpen();
    }

    // Open, then "Set the Zarnel" (or "Test the Zarnel"); true when the mode's frame shows
    // and nothing else was said.
    [[nodiscard]] bool enterSettingMode(const QString &baud = QStringLiteral("9600"))
    {
        return open(baud) && click(form->cmdSetting) && form->famSetting->isVisible() &&
               messages.messages.isEmpty() && dialogs.shown.isEmpty();
    }
    [[nodiscard]] bool enterTestMode()
    {
        return open() && click(form->cmdTransmit) && form->famTransmit->isVisible() &&
               messages.messages.isEmpty() && dialogs.shown.isEmpty();
    }

    QByteArray received()
    {
        return sim.call([](SimulatedZarnel &m) { return m.receivedBytes(); });
    }
    QList<LineByte> log()
    {
        return sim.call([](SimulatedZarnel &m) { return m.log(); });
    }
    void setModem(const QString &settings, const QString &fault = QStringLiteral("none"))
    {
        const ZarnelSettings s = *ParseZarnelSettings(settings).settings;
        const ReplyFault f = *ParseReplyFault(fault).fault;
        sim.call([s, f](SimulatedZarnel &m) {
            m.setSettings(s);
            m.setReplyFault(f);
        });
    }
    // From now on the modem answers each status query with exactly these bytes.
    void answerStatusWith(const QByteArray &reply)
    {
        sim.call([reply](SimulatedZarnel &m) {
            m.setReplyFault(*ParseReplyFault(QStringLiteral("silent")).fault);
            OnEachStatusQuery(&m, &m, [&m, reply](int) { m.send(reply); });
        });
    }

    // From the fromQuery-th status query on (counted from now), the modem answers ms
    // later than it would.
    void delayStatusAnswers(int fromQuery, int ms)
    {
        sim.call([fromQuery, ms](SimulatedZarnel &m) {
            // On the modem's thread, so it runs before the modem answers the query.
            OnEachStatusQuery(&m, &m, [&m, fromQuery, ms](int n) {
                if (n == fromQuery)
                    m.setAnswerDelayMs(m.answerDelayMs() + ms);
            });
        });
    }

    // The selected entries of the eight setting lists, in the order Read Status sets them:
    // data format, baud rate, channel, P/N code, duplex, mode, interface, sync.
    QList<int> settingLists() const
    {
        QList<int> indexes;
        for (const VbComboBox *list :
             {form->cboSetDataFormat, form->cboSetBaudrate, form->cboSetChannel,
              form->cboSetFrequency, form->cboSetDuplex, form->cboSetMode, form->cboSetCOM,
              form->cboSetWay})
            indexes << list->listIndex();
        return indexes;
    }

    // Enabled states of the six setting buttons and the two mode buttons.
    QList<bool> lockableButtons() const
    {
        const frmZarnel &f = *form;
        QList<bool> enabled;
        for (const QWidget *button : std::initializer_list<const QWidget *>{
                 f.cmdDiag, f.cmdSetMode, f.cmdSetBD, f.cmdSetCH, f.cmdSetPN, f.cmdSave_Exit,
                 f.cmdSetting, f.cmdTransmit})
            enabled << button->isEnabled();
        return enabled;
    }
};

// The eight lists as Read Status sets them from these settings ("FM=9,BD=4,CH=0,PN=0").
inline QList<int> ListsFor(const QString &settings)
{
    const ZarnelSettings s = *ParseZarnelSettings(settings).settings;
    return {s.bd >= 8 ? 1 : 0, s.bd % 8,        s.ch,           s.pn, s.fm & 1,
            (s.fm >> 1) & 1,   (s.fm >> 2) & 1, (s.fm >> 3) & 1};
}

// The auto-send buttons and Timer1 while repeating, and once stopped.
inline bool Repeating(const frmZarnel &f)
{
    return f.Timer1.enabled() && !f.cmdSend->isEnabled() && !f.cmdAutoSend->isEnabled() &&
           f.cmdStop->isEnabled();
}
inline bool Stopped(const frmZarnel &f)
{
    return !f.Timer1.enabled() && f.cmdSend->isEnabled() && f.cmdAutoSend->isEnabled() &&
           !f.cmdStop->isEnabled();
}
