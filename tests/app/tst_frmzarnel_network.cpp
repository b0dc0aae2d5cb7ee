// The window through a serial device server: a COMn file in the runtime folder names a real
// ser2net on 127.0.0.1, in front of the simulated Zarnel on a pseudo-terminal.
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "formtesting.h"
#include "portlocator.h"
#include "privateruntime.h"
#include "ser2netserver.h"
#include "zarnelbench.h"

#include "streamtextbox.h"
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTcpServer>

// Each test starts from a fresh ZarnelBench made in init(). Tests that need a server build it, the
// COM4 file and the window through startBehindServer(); the failure tests write the file
// themselves, pointing at a listener of their own.
class TestFrmZarnelNetwork : public QObject
{
    Q_OBJECT

public:
    // initMain() runs before the application object exists, so the runtime folder, and with it
    // CommLinkFolder(), is set before any window starts.
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingModeThroughAServer();
    void testModeSendsAndReceives();
    void aServerKilledMidExchangeIsALostDevice();
    void openFailsWithinItsBound_data();
    void openFailsWithinItsBound();
    void unloadingEndsAnOpeningAtOnce();

private:
    // The modem started (not linked), a server in front of it, COM4 a file naming the server,
    // and the window on COM4.
    QString startBehindServer(bool wired);
    static QString comFile() { return CommLinkFolder() + QStringLiteral("/COM4"); }
    static bool writeComFile(const QByteArray &text,
                             QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner);
    QString fieldToolTip();

    std::unique_ptr<ZarnelBench> m_bench;
    // The server is owned apart from the bench so that a test can kill it and start another one in
    // front of the same device.
    std::unique_ptr<Ser2netServer> m_server;
};

namespace {
// The settings text the simulated modem starts from; entering setting mode must show the lists for
// exactly these values.
const QString StartUp = QStringLiteral("FM=9,BD=4,CH=0,PN=0");
} // namespace

void TestFrmZarnelNetwork::initTestCase()
{
    // A missing ser2net fails initTestCase(), and with it every test in the class, instead of
    // skipping them one by one.
    if (Ser2netServer::program().isEmpty())
        QFAIL("ser2net is not installed: scripts/install-deps.sh installs it");
    // The folder must exist before writeComFile() can create COM4 in it.
    QVERIFY(QDir().mkpath(CommLinkFolder()));
}

void TestFrmZarnelNetwork::init()
{
    m_bench = std::make_unique<ZarnelBench>();
}

void TestFrmZarnelNetwork::cleanup()
{
    // unloading() is read before the bench is destroyed, because the form goes with it.
    // RecoverFromUnload() then runs only after a test that left the form unloading.
    const bool unloaded = m_bench->form && m_bench->form->unloading();
    m_bench.reset();
    if (unloaded)
        RecoverFromUnload();
    m_server.reset();
    // COM4 is removed last, so the next test's window cannot pick up this test's server address.
    QFile::remove(comFile());
}

bool TestFrmZarnelNetwork::writeComFile(const QByteArray &text, QFile::Permissions permissions)
{
    // The old file is removed first, so the new one is created afresh and ends with exactly the
    // permissions given. A failed open, a short write or a failed permission change each return
    // false.
    QFile::remove(comFile());
    QFile file(comFile());
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(permissions);
}

// Returns an empty string on success, or the reason for the first step that failed, which callers
// turn into a test failure. The order matters: the device must exist before the server can front
// it, and the file must name the server before the window opens COM4.
QString TestFrmZarnelNetwork::startBehindServer(bool wired)
{
    ZarnelBench &b = *m_bench;
    // An empty device path stands for a failed start and becomes the first error message below.
    const QString device = b.sim.call([wired](SimulatedZarnel &m) {
        m.setWired(wired);
        return m.start() ? m.devicePath() : QString();
    });
    if (device.isEmpty())
        return QStringLiteral("the simulated Zarnel did not start");
    m_server = std::make_unique<Ser2netServer>();
    if (!m_server->start({device}))
        return m_server->error();
    if (!writeComFile(m_server->url().toLatin1() + '\n'))
        return QStringLiteral("cannot write %1").arg(comFile());
    b.form = std::make_unique<frmZarnel>();
    b.form->show();
    if (!QTest::qWaitForWindowExposed(b.form.get()))
        return QStringLiteral("the window was not shown");
    // The list is zero-based, so index Com - 1 picks COM4.
    b.form->cboCOM->setListIndex(ZarnelBench::Com - 1);
    return QString();
}

QString TestFrmZarnelNetwork::fieldToolTip()
{
    // A ToolTip help event is sent to the typed field at its centre, and the combo's tooltip is
    // read only afterwards, so any text set while handling that event is included.
    QLineEdit *typed = m_bench->form->cboCOM->lineEdit();
    const QPoint at = typed->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, typed->mapToGlobal(at));
    QApplication::sendEvent(typed, &help);
    return m_bench->form->cboCOM->toolTip();
}

void TestFrmZarnelNetwork::settingModeThroughAServer()
{
    QVERIFY2(startBehindServer(true).isEmpty(), "setup");
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    const QString url = m_server->url();
    // Before opening, the tooltip gives the server URL and says the port is linked; after opening,
    // it says the port is open.
    QVERIFY2(fieldToolTip().startsWith(QStringLiteral("COM4 = %1, linked in ").arg(url)),
             qPrintable(fieldToolTip()));

    QVERIFY2(b.enterSettingMode(), qPrintable(b.messages.messages.join('\n')));
    QCOMPARE(fieldToolTip(), QStringLiteral("COM4 = %1, open").arg(url));
    QCOMPARE(b.settingLists(), ListsFor(StartUp));
    // Entering setting mode leaves two "L" queries, each ending in CR, on the modem's side of the
    // line.
    QTRY_COMPARE(b.received(), QByteArray("L\rL\r"));

    // List index 10 is channel A. Set sends "CH=A" and then one more query, and the modem's
    // working settings change from CH=0 to CH=A.
    f.cboSetChannel->setListIndex(10);
    QVERIFY(b.click(f.cmdSetCH));
    QTRY_COMPARE(b.received(), QByteArray("L\rL\rCH=A\rL\r"));
    QCOMPARE(b.sim.call([](SimulatedZarnel &m) { return m.workingSettings().toText(); }),
             QStringLiteral("FM=9,BD=4,CH=A,PN=0"));
    QCOMPARE(b.settingLists(), ListsFor(QStringLiteral("FM=9,BD=4,CH=A,PN=0")));
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
}

void TestFrmZarnelNetwork::testModeSendsAndReceives()
{
    QVERIFY2(startBehindServer(false).isEmpty(), "setup");
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY2(b.enterTestMode(), qPrintable(b.messages.messages.join('\n')));
    // Taken after test mode is entered, so the check below compares only what Send adds.
    const QByteArray probe = b.received();

    // Bytes the Telnet layer must escape (255) or may mistake (CR NUL) go through unchanged.
    const QString text = QStringLiteral("over the net \xff\r\x01");
    f.txtString->setText(text);
    QVERIFY(b.click(f.cmdSend));
    // The modem must receive the text as Latin-1 bytes, 255 included, and the same text must come
    // back into the receive box.
    QTRY_COMPARE(b.received(), probe + text.toLatin1());
    QTRY_COMPARE(f.txtReceive->text(), text);
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
}

void TestFrmZarnelNetwork::aServerKilledMidExchangeIsALostDevice()
{
    QVERIFY2(startBehindServer(false).isEmpty(), "setup");
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY2(b.enterTestMode(), qPrintable(b.messages.messages.join('\n')));

    // Killing the server while the port is open must produce exactly one message naming COM4 and
    // the loss, and leave the port closed.
    m_server->kill();
    QTRY_COMPARE(b.messages.messages.size(), 1);
    QVERIFY2(b.messages.messages.first().contains(QStringLiteral("COM4")) &&
                 b.messages.messages.first().contains(QStringLiteral("lost")),
             qPrintable(b.messages.messages.first()));
    QVERIFY(!f.MSComm1.portOpen());
    // One message, however long the window goes on.
    QTest::qWait(200);
    QCOMPARE(b.messages.messages.size(), 1);

    // After Close, a new server is started in front of the same device and COM4 is rewritten with
    // its new URL. The old message is not cleared, so a count of one after reopening shows that
    // reopening added none.
    QVERIFY(b.click(f.cmdClose));
    const QString device = b.sim.call([](SimulatedZarnel &m) { return m.devicePath(); });
    m_server = std::make_unique<Ser2netServer>();
    QVERIFY2(m_server->start({device}), qPrintable(m_server->error()));
    QVERIFY(writeComFile(m_server->url().toLatin1() + '\n'));
    QVERIFY2(b.open(), qPrintable(b.messages.messages.join('\n')));
    QCOMPARE(b.messages.messages.size(), 1);
    f.txtString->setText(QStringLiteral("again"));
    // Test the Zarnel must show the transmit frame before Send can be clicked.
    QVERIFY(b.click(f.cmdTransmit));
    QVERIFY(f.famTransmit->isVisible());
    QVERIFY(b.click(f.cmdSend));
    QTRY_VERIFY(b.received().endsWith("again"));
}

void TestFrmZarnelNetwork::openFailsWithinItsBound_data()
{
    QTest::addColumn<QString>("server");  // "none": refused, "silent": accepts, says nothing
    QTest::addColumn<QByteArray>("file"); // {url} for the server's address
    QTest::addColumn<int>("permissions"); // of the file
    QTest::addColumn<QString>("message"); // part of the one message

    // Owner read and write only; one row adds write access for others, which the window must
    // refuse.
    const int own = int(QFile::ReadOwner | QFile::WriteOwner);
    QTest::newRow("connection refused")
        << "none" << QByteArray("{url}\n") << own << "the connection was refused";
    QTest::newRow("a server that never negotiates")
        << "silent" << QByteArray("{url}\n") << own << "did not negotiate within 2 s";
    QTest::newRow("a file others can write")
        << "silent" << QByteArray("{url}\n") << int(own | QFile::WriteOther)
        << "writable by other users";
    QTest::newRow("a file that is no address")
        << "silent" << QByteArray("/dev/ttyUSB0\n") << own << "nor a file holding one line";
}

void TestFrmZarnelNetwork::openFailsWithinItsBound()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, file);
    QFETCH(int, permissions);
    QFETCH(QString, message);

    // For "silent", the listener accepts the TCP connection but never sends a byte, so the
    // negotiation wait runs out. For "none", the URL names a port from freePort() with no
    // listener, so the connection is refused.
    QTcpServer silent;
    quint16 port = 0;
    if (server == QLatin1String("silent")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        port = silent.serverPort();
    } else {
        port = Ser2netServer::freePort();
    }
    const QByteArray url = "rfc2217://127.0.0.1:" + QByteArray::number(port);
    // The {url} placeholder is replaced in the row's file text. A row with no placeholder writes
    // its text unchanged.
    QVERIFY(writeComFile(file.replace("{url}", url), QFile::Permissions(permissions)));

    ZarnelBench &b = *m_bench;
    b.form = std::make_unique<frmZarnel>();
    b.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(b.form.get()));
    b.form->cboCOM->setListIndex(ZarnelBench::Com - 1);

    QElapsedTimer took;
    took.start();
    QVERIFY(b.click(b.form->cmdOpen));
    QVERIFY(!b.form->MSComm1.portOpen());
    // The 4 s bound is twice the 2 s negotiation wait named in the messages, so Open must give up
    // on its own timer rather than hang.
    QVERIFY2(took.elapsed() < 4000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(b.messages.messages.size(), 1);
    QVERIFY2(b.messages.messages.first().startsWith(QStringLiteral("COM4")) &&
                 b.messages.messages.first().contains(message),
             qPrintable(b.messages.messages.first()));
    // The window is as before: Open can be tried again.
    QVERIFY(b.form->cmdOpen->isEnabled());
    QVERIFY(b.form->cboCOM->isEnabled());
}

void TestFrmZarnelNetwork::unloadingEndsAnOpeningAtOnce()
{
    // A server that accepts and never negotiates holds Open in its 2 s wait.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // The URL is written with no trailing newline.
    QVERIFY(writeComFile("rfc2217://127.0.0.1:" + QByteArray::number(silent.serverPort())));
    ZarnelBench &b = *m_bench;
    b.form = std::make_unique<frmZarnel>();
    b.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(b.form.get()));
    b.form->cboCOM->setListIndex(ZarnelBench::Com - 1);

    // The close fires 300 ms into Open's wait. Open must return within 1 s, well short of the 2 s
    // wait, showing that the close ends the wait at once; cleanup() then sees unloading() and
    // calls RecoverFromUnload().
    QTimer::singleShot(300, b.form.get(), [&b] { b.form->close(); });
    QElapsedTimer took;
    took.start();
    QVERIFY(b.click(b.form->cmdOpen));
    QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(b.form->unloading());
    QVERIFY(!b.form->MSComm1.portOpen());
}

QTEST_MAIN(TestFrmZarnelNetwork)
#include "tst_frmzarnel_network.moc"
