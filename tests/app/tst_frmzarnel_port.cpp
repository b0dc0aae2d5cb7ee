// Open, Close and the receive path over a real pseudo-terminal, with the simulated Zarnel
// on the other end of the line.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "formtesting.h"
#include "frmzarnel.h"
#include "picturebutton.h"
#include "privateruntime.h"
#include "processortimer.h"
#include "simulatedzarnel.h"
#include "streamtextbox.h"
#include "vbcombobox.h"

#include <QEventLoop>
#include <QLineEdit>

// Each test starts with the simulated Zarnel on a real pseudo-terminal linked as COM3, a message
// catcher and the window with COM3 picked. cleanup() destroys them in reverse order, window first.
class TestFrmZarnelPort : public QObject
{
    Q_OBJECT

public:
    // initMain() runs before the application object is created, so the runtime folder is set
    // before the link or the window uses it.
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void openUsesPortNameAndSettings_data();
    void openUsesPortNameAndSettings();
    void openFailsOnAPortInUse();
    void firstTwentyMillisecondsAreDrained();
    void arrivalsAppendInOrder();
    void reopeningAppendsToTheOldText();
    void inputPendingAtCloseIsLost();
    void exchangeHoldsTheReceivePathBack();
    void unplugShowsOneMessageAndCloseRestores();
    void idleOpenPortUsesNoProcessor();

private:
    // Types the baud rate, clicks Open and checks that no message appeared and the port is open. A
    // failed check returns only from this helper, so callers test currentTestFailed() afterwards.
    void open(const QString &baud = QStringLiteral("115200"));
    // Connected means COM, baud and Open are disabled while Close is enabled; not connected is the
    // exact opposite.
    void verifyConnected(bool connected);

    std::unique_ptr<MessageCatcher> m_messages;
    std::unique_ptr<SimulatedZarnel> m_sim;
    std::unique_ptr<frmZarnel> m_form;
};

namespace {
// One number serves both the link name and the list, at index Com - 1.
constexpr int Com = 3;

// Runs an action, once, when a widget becomes enabled.
class OnEnabled : public QObject
{
public:
    OnEnabled(QWidget *widget, std::function<void()> action)
        : m_widget(widget), m_action(std::move(action))
    {
        // The filter is installed on the watched widget, so it sees the widget's events before the
        // widget handles them.
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // EnabledChange arrives on disabling too, so isEnabled() picks out the change to enabled.
        if (watched == m_widget && event->type() == QEvent::EnabledChange &&
            m_widget->isEnabled() && m_action) {
            // The action is taken out before it runs, so an enabling that happens during the
            // action cannot run it a second time.
            auto action = std::exchange(m_action, nullptr);
            action();
        }
        // Returning false lets the widget still handle the event itself.
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_action;
};
} // namespace

void TestFrmZarnelPort::init()
{
    m_messages = std::make_unique<MessageCatcher>();
    m_sim = std::make_unique<SimulatedZarnel>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    QVERIFY2(m_sim->linkAs(Com), qPrintable(m_sim->errorString()));
    m_form = std::make_unique<frmZarnel>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Index Com - 1 picks COM3 from the zero-based list.
    m_form->cboCOM->setListIndex(Com - 1);
}

void TestFrmZarnelPort::cleanup()
{
    m_form.reset();
    m_sim.reset();
    m_messages.reset();
}

void TestFrmZarnelPort::open(const QString &baud)
{
    m_form->cboBaudrate->setText(baud);
    QTest::mouseClick(m_form->cmdOpen, Qt::LeftButton);
    QVERIFY2(m_messages->messages.isEmpty(),
             qPrintable(m_messages->messages.join(QLatin1Char('\n'))));
    QVERIFY(m_form->MSComm1.portOpen());
}

void TestFrmZarnelPort::verifyConnected(bool connected)
{
    frmZarnel &f = *m_form;
    QCOMPARE(f.cboCOM->isEnabled(), !connected);
    QCOMPARE(f.cboBaudrate->isEnabled(), !connected);
    QCOMPARE(f.cmdOpen->isEnabled(), !connected);
    QCOMPARE(f.cmdClose->isEnabled(), connected);
}

void TestFrmZarnelPort::openUsesPortNameAndSettings_data()
{
    // The typed names check how the port number is read. "XYZ3" still gives port 3, counting from
    // after the first three characters, and "COM 3" gives 3 despite the blank.
    QTest::addColumn<QString>("typedPort"); // empty: COM3 as picked in init()
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("lineControl");
    QTest::addColumn<QString>("settings");

    // The settings string is the baud rate, a comma and the line control, so "9600" with "N,8,1"
    // gives "9600,N,8,1".
    QTest::newRow("picked COM3 at 9600") << ""
                                         << "9600"
                                         << "N,8,1"
                                         << "9600,N,8,1";
    QTest::newRow("typed XYZ3 counts after three characters") << "XYZ3"
                                                              << "19200"
                                                              << "N,8,1"
                                                              << "19200,N,8,1";
    QTest::newRow("typed COM 3 with a blank") << "COM 3"
                                              << "2400"
                                              << "N,8,1"
                                              << "2400,N,8,1";
    QTest::newRow("line control passed on") << ""
                                            << "115200"
                                            << "E,8,1"
                                            << "115200,E,8,1";
}

void TestFrmZarnelPort::openUsesPortNameAndSettings()
{
    QFETCH(QString, typedPort);
    QFETCH(QString, baud);
    QFETCH(QString, lineControl);
    QFETCH(QString, settings);
    frmZarnel &f = *m_form;
    if (!typedPort.isEmpty())
        f.cboCOM->setText(typedPort);
    f.txtLineControl->setText(lineControl);
    open(baud);
    if (QTest::currentTestFailed())
        return;

    // Besides the port number and settings string, the pseudo-terminal's line speed must equal the
    // typed baud rate.
    QCOMPARE(f.MSComm1.commPort(), qint16(Com));
    QCOMPARE(f.MSComm1.settings(), settings);
    QCOMPARE(m_sim->lineSpeed(), baud.toInt());
    verifyConnected(true);
    QVERIFY(f.cmdSetting->isEnabled());
    QVERIFY(f.cmdTransmit->isEnabled());

    // Close must restore the not-connected state.
    QTest::mouseClick(f.cmdClose, Qt::LeftButton);
    QVERIFY(!f.MSComm1.portOpen());
    verifyConnected(false);
}

void TestFrmZarnelPort::openFailsOnAPortInUse()
{
    open();
    if (QTest::currentTestFailed())
        return;
    // A second window trying COM3 while the first holds it must get exactly one message starting
    // with COM3 and stay not connected. The first window's port stays open.
    frmZarnel second;
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    second.cboCOM->setListIndex(Com - 1);
    QTest::mouseClick(second.cmdOpen, Qt::LeftButton);
    const QStringList &messages = m_messages->messages;
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("COM3")), qPrintable(messages[0]));
    QVERIFY(!second.MSComm1.portOpen());
    QVERIFY(second.cmdOpen->isEnabled());
    QVERIFY(!second.cmdClose->isEnabled());
    QVERIFY(m_form->MSComm1.portOpen());
}

void TestFrmZarnelPort::firstTwentyMillisecondsAreDrained()
{
    // Open enables Close right after opening the port and before its 20 ms drain: that is
    // when the modem talks here.
    OnEnabled modemTalks(m_form->cmdClose, [this] {
        m_sim->send("early");
        QTRY_COMPARE(m_sim->sentBytes(), QByteArray("early"));
    });
    open();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_form->DiscardBuf, QStringLiteral("early"));
    QVERIFY(m_form->txtReceive->text().isEmpty());

    m_sim->send("late");
    QTRY_COMPARE(m_form->txtReceive->text(), QStringLiteral("late"));
    // The drain happens only at Open, so later bytes are shown and DiscardBuf keeps its old text.
    QCOMPARE(m_form->DiscardBuf, QStringLiteral("early"));
}

void TestFrmZarnelPort::arrivalsAppendInOrder()
{
    open();
    if (QTest::currentTestFailed())
        return;
    // Eight rounds of every byte value give 2048 bytes. fromLatin1 maps each byte to the code
    // point of the same value, so the expected text is also 2048 characters long.
    QByteArray bytes;
    for (int round = 0; round < 8; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b));
    m_sim->send(bytes);
    const QString expected = QString::fromLatin1(bytes);
    // The wait also ends early on any message, so an error fails at once instead of waiting out
    // the 10 s limit.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_form->txtReceive->length() == expected.size() || !m_messages->messages.isEmpty(), 10000);
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.join('\n')));
    QCOMPARE(m_form->txtReceive->text(), expected);
    // After the arrivals, the caret sits at the end of the text.
    QCOMPARE(m_form->txtReceive->selStart(), m_form->txtReceive->length());
}

void TestFrmZarnelPort::reopeningAppendsToTheOldText()
{
    open();
    if (QTest::currentTestFailed())
        return;
    // Close and Open keep the received text, so the second arrival is appended after the first,
    // line break included.
    m_sim->send("one\r\n");
    QTRY_COMPARE(m_form->txtReceive->text(), QStringLiteral("one\r\n"));
    QTest::mouseClick(m_form->cmdClose, Qt::LeftButton);
    QVERIFY(!m_form->MSComm1.portOpen());

    open();
    if (QTest::currentTestFailed())
        return;
    m_sim->send("two");
    QTRY_COMPARE(m_form->txtReceive->text(), QStringLiteral("one\r\ntwo"));
}

void TestFrmZarnelPort::inputPendingAtCloseIsLost()
{
    open();
    if (QTest::currentTestFailed())
        return;
    m_sim->send("shown");
    QTRY_COMPARE(m_form->txtReceive->text(), QStringLiteral("shown"));
    {
        // Hold the receive path back so that input is certainly pending at Close.
        frmZarnel::ExchangeGuard exchange(*m_form);
        m_sim->send("lost");
        // Four bytes in the port's input buffer show that "lost" has arrived but has not been
        // taken by the receive path.
        QTRY_COMPARE(m_form->MSComm1.inBufferCount(), qint16(4));
        QTest::mouseClick(m_form->cmdClose, Qt::LeftButton);
        QVERIFY(!m_form->MSComm1.portOpen());
    }
    open();
    if (QTest::currentTestFailed())
        return;
    m_sim->send("new");
    // "shownnew" shows that the four bytes pending at Close never reach the box after reopening.
    QTRY_COMPARE(m_form->txtReceive->text(), QStringLiteral("shownnew"));
}

void TestFrmZarnelPort::exchangeHoldsTheReceivePathBack()
{
    open();
    if (QTest::currentTestFailed())
        return;
    {
        // Guards nest: while either one lives, an exchange is under way and arrivals stay in the
        // port.
        frmZarnel::ExchangeGuard exchange(*m_form);
        frmZarnel::ExchangeGuard nested(*m_form);
        QVERIFY(m_form->exchangeUnderWay());
        m_sim->send("answer");
        QTRY_COMPARE(m_sim->sentBytes(), QByteArray("answer"));
        QTest::qWait(100); // the receive path had every chance to take it
        QVERIFY(m_form->txtReceive->text().isEmpty());
    }
    // Shown once the exchanges end, with no further byte on the line.
    QVERIFY(!m_form->exchangeUnderWay());
    QTRY_COMPARE(m_form->txtReceive->text(), QStringLiteral("answer"));
    // The text appears once both guards end, with no new bytes from the modem to trigger it, and
    // the sent count is still the one word.
    QCOMPARE(m_sim->sentBytes(), QByteArray("answer"));
}

void TestFrmZarnelPort::unplugShowsOneMessageAndCloseRestores()
{
    open();
    if (QTest::currentTestFailed())
        return;
    frmZarnel &f = *m_form;
    const QStringList &messages = m_messages->messages;
    // Unplugging must give exactly one message starting with COM3 and close the port. The buttons
    // still show connected until Close is clicked.
    m_sim->unplug();
    QTRY_COMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("COM3")), qPrintable(messages[0]));
    QTest::qWait(300); // a second report would come within this time
    QCOMPARE(messages.size(), 1);
    QVERIFY(!f.MSComm1.portOpen());
    verifyConnected(true); // as after a failure of the receive loop

    QTest::mouseClick(f.cmdClose, Qt::LeftButton);
    verifyConnected(false);
    // Cleared so that the final check can tell whether the reopened port reported anything.
    m_messages->messages.clear();

    // Plugged in again, the same port opens.
    QVERIFY2(m_sim->replug(), qPrintable(m_sim->errorString()));
    open();
    if (QTest::currentTestFailed())
        return;
    m_sim->send("back");
    QTRY_COMPARE(f.txtReceive->text(), QStringLiteral("back"));
    QVERIFY(messages.isEmpty());
}

void TestFrmZarnelPort::idleOpenPortUsesNoProcessor()
{
    open();
    if (QTest::currentTestFailed())
        return;
    m_sim->send("settle");
    QTRY_COMPARE(m_form->txtReceive->text(), QStringLiteral("settle"));

    // The open, settled port is left idle for one second of event loop; less than 150 ms of
    // processor time, 15 % of the wall time, must be used.
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    const ProcessorTimer processor;
    QElapsedTimer wall;
    wall.start();
    idle.exec();
    const qint64 used = processor.elapsedMs();
    // A polling loop would use the whole second; an idle one a few milliseconds.
    QVERIFY2(used < 150,
             qPrintable(
                 QStringLiteral("%1 ms of processor time in %2 ms").arg(used).arg(wall.elapsed())));
    // The port must still be open after the idle second.
    QVERIFY(m_form->MSComm1.portOpen());
}

QTEST_MAIN(TestFrmZarnelPort)
#include "tst_frmzarnel_port.moc"
