// Which device each port number names, as the window uses and shows it: links of the
// session, pins kept in the configuration folder, and the tool tips of the port list, over
// real pseudo-terminals with the simulated Zarnel on the other end.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "formtesting.h"
#include "frmzarnel.h"
#include "picturebutton.h"
#include "portlocator.h"
#include "privateruntime.h"
#include "simulatedzarnel.h"
#include "streamtextbox.h"
#include "vbcombobox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QToolTip>
#include <sys/stat.h>

// Qt runs init before and cleanup after each test function, so every test starts with a fresh
// window, a simulated modem linked as COM3, a second one reachable only through the stable name,
// and no pin folder.
class TestFrmZarnelPortNames : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before the application object is built, so the runtime folder is
    // settled before init or any test runs.
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void eachNumberOpensItsDevice_data();
    void eachNumberOpensItsDevice();
    void refusedPinIsToldAtOpen();
    void portListNamesEachDevice();
    void fieldToolTip_data();
    void fieldToolTip();
    void openFailureNamesEachNumberOnce();

private:
    // The pinned modem under a stable name, as /dev/serial/by-id gives an adapter.
    QString stableName() const { return m_byId.filePath(QStringLiteral("usb-Zarnel-if00")); }
    // Makes the pin folder if needed and links COM<number> in it to the stable name, so a pin
    // reaches the pinned modem through two links: the pin, then the stable name, then the device.
    // A failed QVERIFY here returns from this helper only, though the test is still marked failed.
    void pin(int number);
    // Numbers within the list are picked by position and others are typed. With the 16 entries the
    // list holds, 5 selects index 4 while 20 is typed as "COM20", so both ways of naming a port
    // are covered.
    void choose(int number);
    // The baud field is set before each click because Open takes its speed from it; the default
    // 9600 suits tests that only care whether the port opens.
    void clickOpen(const QString &baud = QStringLiteral("9600"));
    // Fills in {linked}, {stable}, {runtime} and {pins}.
    QString expand(QString text) const;

    // Holds the stable-name link. It lives as long as the test object, not one test, so init
    // removes any link left by the previous test before making a new one.
    QTemporaryDir m_byId;
    // Collects the messages the window shows; tests expect it empty on success or equal to an
    // exact list on refusal.
    std::unique_ptr<MessageCatcher> m_messages;
    std::unique_ptr<SimulatedZarnel> m_linked; // COM3 for this session
    // Never linked for the session: it is reached only through stableName() and whatever pins a
    // test makes.
    std::unique_ptr<SimulatedZarnel> m_pinned;
    // Reset first in cleanup, so the window and any port it has open go away before the simulated
    // modems do.
    std::unique_ptr<frmZarnel> m_form;
};

namespace {
// Pins in these tests use 5 or 20 so they stay clear of this number, except in the row that checks
// which one wins when both take it.
constexpr int LinkedCom = 3;
} // namespace

void TestFrmZarnelPortNames::init()
{
    QVERIFY(m_byId.isValid());
    m_messages = std::make_unique<MessageCatcher>();
    m_linked = std::make_unique<SimulatedZarnel>();
    QVERIFY2(m_linked->start(), qPrintable(m_linked->errorString()));
    QVERIFY2(m_linked->linkAs(LinkedCom), qPrintable(m_linked->errorString()));
    m_pinned = std::make_unique<SimulatedZarnel>();
    QVERIFY2(m_pinned->start(), qPrintable(m_pinned->errorString()));
    // QFile::link fails when the name already exists, and m_byId outlives each test, so the old
    // link is removed first.
    QFile::remove(stableName());
    QVERIFY(QFile::link(m_pinned->devicePath(), stableName()));
    // Created only after both modems and the session link exist.
    m_form = std::make_unique<frmZarnel>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestFrmZarnelPortNames::cleanup()
{
    m_form.reset();
    m_pinned.reset();
    m_linked.reset();
    m_messages.reset();
    ::chmod(QFile::encodeName(CommPinFolder()).constData(), 0700);
    QVERIFY(QDir(CommPinFolder()).removeRecursively());
}

void TestFrmZarnelPortNames::pin(int number)
{
    QVERIFY(QDir().mkpath(CommPinFolder()));
    QVERIFY(QFile::link(stableName(), CommPinFolder() + QStringLiteral("/COM%1").arg(number)));
}

void TestFrmZarnelPortNames::choose(int number)
{
    if (number <= m_form->cboCOM->count())
        m_form->cboCOM->setListIndex(number - 1);
    else
        m_form->cboCOM->setText(QStringLiteral("COM%1").arg(number));
}

void TestFrmZarnelPortNames::clickOpen(const QString &baud)
{
    m_form->cboBaudrate->setText(baud);
    QTest::mouseClick(m_form->cmdOpen, Qt::LeftButton);
}

QString TestFrmZarnelPortNames::expand(QString text) const
{
    // Each placeholder becomes the path that the window's message or tip should show; for example
    // "{pins}/COM5" becomes the pin folder followed by "/COM5".
    return text.replace(QLatin1String("{linked}"), m_linked->devicePath())
        .replace(QLatin1String("{stable}"), stableName())
        .replace(QLatin1String("{runtime}"), CommLinkFolder())
        .replace(QLatin1String("{pins}"), CommPinFolder());
}

void TestFrmZarnelPortNames::eachNumberOpensItsDevice_data()
{
    QTest::addColumn<int>("pinned");
    QTest::addColumn<int>("opened");
    QTest::addColumn<bool>("reachesPinned"); // else the modem linked for the session

    QTest::newRow("a pin names its number") << 5 << 5 << true;
    QTest::newRow("a typed number beyond the list") << 20 << 20 << true;
    // COM3 is both linked and pinned here, and the linked modem must be the one reached.
    QTest::newRow("the session's link wins over a pin") << LinkedCom << LinkedCom << false;
}

void TestFrmZarnelPortNames::eachNumberOpensItsDevice()
{
    QFETCH(int, pinned);
    QFETCH(int, opened);
    QFETCH(bool, reachesPinned);
    pin(pinned);
    choose(opened);
    // 19200 differs from the 9600 default, so lineSpeed() shows that the chosen speed reached the
    // device the port opened.
    clickOpen(QStringLiteral("19200"));
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.join('\n')));
    QVERIFY(m_form->MSComm1.portOpen());

    SimulatedZarnel &reached = reachesPinned ? *m_pinned : *m_linked;
    // For a pin the window reports the stable name the pin points to, not the pseudo-terminal
    // behind it; for the link it reports the modem's own device path.
    QCOMPARE(m_form->MSComm1.device(), reachesPinned ? stableName() : m_linked->devicePath());
    QCOMPARE(reached.lineSpeed(), 19200);
    // Text sent by the modem at the far end must appear in the receive box, which shows that the
    // open port is that modem's and not merely a device with the expected name.
    reached.send("which modem");
    QTRY_COMPARE(m_form->txtReceive->text(), QStringLiteral("which modem"));
}

void TestFrmZarnelPortNames::refusedPinIsToldAtOpen()
{
    pin(5);
    // 0777 makes the pin folder writable by other users, and the window must refuse to follow a
    // pin in it.
    QVERIFY(::chmod(QFile::encodeName(CommPinFolder()).constData(), 0777) == 0);
    choose(5);
    clickOpen();
    QCOMPARE(m_messages->messages,
             QStringList{expand("COM5: the pin {pins}/COM5 is not followed: its folder {pins} is "
                                "writable by other users (chmod go-w {pins})")});
    // Nothing opened, and Open and Close are left as they were before the click.
    QVERIFY(!m_form->MSComm1.portOpen());
    QVERIFY(m_form->cmdOpen->isEnabled());
    QVERIFY(!m_form->cmdClose->isEnabled());

    // Once only the user can write there, the same pin is followed.
    m_messages->messages.clear();
    QVERIFY(::chmod(QFile::encodeName(CommPinFolder()).constData(), 0755) == 0);
    // The field still holds COM5, so a second click retries the same pin without choosing again.
    clickOpen();
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.join('\n')));
    QCOMPARE(m_form->MSComm1.device(), stableName());
}

void TestFrmZarnelPortNames::portListNamesEachDevice()
{
    pin(5);
    VbComboBox *list = m_form->cboCOM;
    // Drops the list down, waits for its view to show, and reads each entry's tool tip. On a
    // timeout it returns an empty list, which fails the size check below.
    auto dropDown = [list] {
        list->showPopup();
        QStringList tips;
        if (!QTest::qWaitFor([list] { return list->view()->isVisible(); }))
            return tips;
        for (int i = 0; i < list->count(); ++i)
            tips << list->itemData(i, Qt::ToolTipRole).toString();
        list->hidePopup();
        return tips;
    };

    QStringList tips = dropDown();
    // The list holds COM1 to COM16, and index n-1 is COMn.
    QCOMPARE(tips.size(), 16);
    QCOMPARE(tips[LinkedCom - 1], expand("COM3 = {linked}, linked in {runtime}"));
    QCOMPARE(tips[4], expand("COM5 = {stable}, pinned in {pins}"));
    // Every entry names what opening it opens, or that it names nothing.
    for (int n = 1; n <= tips.size(); ++n) {
        // Only the start of each tip is compared, since what follows the device, such as where it
        // is linked or pinned, differs by kind.
        const PortLocation where = LocateCommPort(n);
        if (where.device.isEmpty())
            QCOMPARE(tips[n - 1], QStringLiteral("COM%1 names no port").arg(n));
        else
            QVERIFY2(tips[n - 1].startsWith(QStringLiteral("COM%1 = %2").arg(n).arg(where.device)),
                     qPrintable(tips[n - 1]));
    }

    // Worked out afresh each time the list drops down: the pin is gone now.
    QVERIFY(QFile::remove(CommPinFolder() + QStringLiteral("/COM5")));
    tips = dropDown();
    // With the pin gone COM5 may still name another device found on the machine, so either form is
    // accepted as long as the stable name is absent.
    QVERIFY2(!tips[4].contains(stableName()), qPrintable(tips[4]));
    const PortLocation five = LocateCommPort(5);
    QVERIFY(tips[4].startsWith(five.device.isEmpty() ? QStringLiteral("COM5 names no port")
                                                     : QStringLiteral("COM5 = ") + five.device));
}

void TestFrmZarnelPortNames::fieldToolTip_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("tip"); // "...": begins so

    // The part before "..." must start the tip and the part after must appear somewhere in it. For
    // COM999 that means the "Ports found:" lead, then the COM3 entry later on. An empty part
    // after, as in the "no number" row, checks only the start, and a tip without "..." must match
    // exactly.
    QTest::newRow("a linked number") << "COM3" << false << "COM3 = {linked}, linked in {runtime}";
    // Any three letters followed by a number are read as that COM number.
    QTest::newRow("any three letters") << "XYZ3" << false << "COM3 = {linked}, linked in {runtime}";
    QTest::newRow("a pinned number") << "COM5" << false << "COM5 = {stable}, pinned in {pins}";
    QTest::newRow("a number naming no port")
        << "COM999" << false
        << "COM999 names no port. Ports found: ...COM3 = {linked}, linked in {runtime}";
    QTest::newRow("no number") << "COM" << false
                               << "\"COM\" names no port: a port is chosen as three letters...";
    // Once the port is open, the tip names the open device instead of how it was found.
    QTest::newRow("the open port") << "COM5" << true << "COM5 = {stable}, open";
}

void TestFrmZarnelPortNames::fieldToolTip()
{
    QFETCH(QString, field);
    QFETCH(bool, open);
    QFETCH(QString, tip);
    pin(5);
    m_form->cboCOM->setText(field);
    if (open) {
        clickOpen();
        QVERIFY(m_form->MSComm1.portOpen());
    }

    // Asked for where the mouse rests: on the field, which hands it to the list.
    QLineEdit *typed = m_form->cboCOM->lineEdit();
    const QPoint at = typed->rect().center();
    // The tool-tip event goes to the line edit where the mouse would rest. The combo box's own
    // toolTip() is read afterwards, so the field must pass the request on to the list, which sets
    // its tip.
    QHelpEvent help(QEvent::ToolTip, at, typed->mapToGlobal(at));
    QApplication::sendEvent(typed, &help);

    const QString shown = m_form->cboCOM->toolTip();
    const QStringList parts = expand(tip).split(QStringLiteral("..."));
    QVERIFY2(shown.startsWith(parts[0]), qPrintable(shown));
    if (parts.size() == 1)
        QCOMPARE(shown, parts[0]);
    else if (!parts[1].isEmpty())
        QVERIFY2(shown.contains(parts[1]), qPrintable(shown));
    // QTRY retries because the tip may appear only after events run; hiding it keeps the next row
    // from seeing this one's text.
    QTRY_COMPARE(QToolTip::text(), shown);
    QToolTip::hideText();
}

// The message of a failed Open lists each number once, and each under the number that
// opens it: a port that a link takes the number of moves to another one.
void TestFrmZarnelPortNames::openFailureNamesEachNumberOnce()
{
    SimulatedZarnel first;
    QVERIFY2(first.start(), qPrintable(first.errorString()));
    // A second modem takes COM1 for the session, so two numbers are taken by links and one by a
    // pin.
    QVERIFY2(first.linkAs(1), qPrintable(first.errorString()));
    pin(5);

    // COM99 names nothing, so Open fails and lists the ports it found.
    m_form->cboCOM->setText(QStringLiteral("COM99"));
    clickOpen();
    QCOMPARE(m_messages->messages.size(), 1);
    const QString message = m_messages->messages[0];
    const QString lead = QStringLiteral("COM99: no such serial port. Ports found: ");
    QVERIFY2(message.startsWith(lead), qPrintable(message));

    QMap<int, QString> listed;
    // Entries follow the lead, separated by "; ", each starting "COMn = " for a device or "COMn: "
    // otherwise.
    const QStringList entries = message.mid(lead.size()).split(QStringLiteral("; "));
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^COM(\\d+)( = |: )")).match(entry);
        QVERIFY2(m.hasMatch(), qPrintable(entry));
        const int number = m.captured(1).toInt();
        // A number listed twice fails here, with the whole message shown.
        QVERIFY2(!listed.contains(number), qPrintable(message));
        listed.insert(number, entry);
    }
    QCOMPARE(listed.value(1),
             QStringLiteral("COM1 = %1, linked in %2").arg(first.devicePath(), CommLinkFolder()));
    QCOMPARE(listed.value(LinkedCom), expand("COM3 = {linked}, linked in {runtime}"));
    QCOMPARE(listed.value(5), expand("COM5 = {stable}, pinned in {pins}"));
    // The machine's own ports are all there, around the numbers that links take.
    for (const QString &device : SystemSerialPorts()) {
        QStringList under;
        for (const QString &entry : std::as_const(listed)) {
            // The text after the first " = ", which is empty for a "COMn: " entry. A device may
            // stand alone or be followed by ", " and how it was found.
            const QString shown = entry.section(QStringLiteral(" = "), 1);
            if (shown == device || shown.startsWith(device + QStringLiteral(", ")))
                under << entry;
        }
        // Each device of the machine appears exactly once, and never under 1, 3 or 5, which the
        // links and the pin hold.
        QCOMPARE(under.size(), 1);
        QVERIFY2(!under[0].startsWith(QLatin1String("COM1 ")) &&
                     !under[0].startsWith(QLatin1String("COM3 ")) &&
                     !under[0].startsWith(QLatin1String("COM5 ")),
                 qPrintable(under[0]));
    }
}

QTEST_MAIN(TestFrmZarnelPortNames)
#include "tst_frmzarnel_portnames.moc"
