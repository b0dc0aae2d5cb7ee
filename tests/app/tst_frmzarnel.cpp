// The main window at start-up, its title, the failures of Open, and the keyboard order.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "formtesting.h"
#include "frmzarnel.h"
#include "picturebutton.h"
#include "privateruntime.h"
#include "streamtextbox.h"
#include "vbcombobox.h"
#include "vbframe.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

// init gives each test function a fresh window and cleanup destroys it, so nothing carries over
// from one test to the next.
class TestFrmZarnel : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it creates the application, so the runtime folder is chosen
    // first.
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void listsAtStartUp_data();
    void listsAtStartUp();
    void stateAtStartUp();
    void titleFollowsAPickedPort();
    void titleIgnoresATypedPort();
    void openFailureLeavesEverythingAsItWas_data();
    void openFailureLeavesEverythingAsItWas();
    void messageBoxHasTextOkAndCaptionOnly();
    void firstFocusAndTabOrder();
    void optionButtonsAreOneTabStop();
    void captionsHaveNoMnemonic();

private:
    std::unique_ptr<frmZarnel> m_form;
};

namespace {
// The title expected at start: the first port entry is picked, and the parts are separated by two
// spaces each.
const QString StartTitle = QStringLiteral("Zarnel Setting Tool  V. 2.2.0  COM1");

// Item texts in list order, so a wrong order or an extra entry fails the comparison.
QStringList entries(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Sixteen entries, "0" through "F".
QStringList hexDigits()
{
    return QStringLiteral("0 1 2 3 4 5 6 7 8 9 A B C D E F").split(QLatin1Char(' '));
}
} // namespace

// Waits until the window is active, so the focus tests start from the focus the window gives
// itself.
void TestFrmZarnel::init()
{
    m_form = std::make_unique<frmZarnel>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestFrmZarnel::cleanup()
{
    m_form.reset();
}

// Each row gives a list's object name, its entries in order, and the index picked at start. For
// example, cboBaudrate at 2 is "9600", and cboSetDuplex at 1 is "Half-Duplex".
void TestFrmZarnel::listsAtStartUp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("chosen");

    QStringList ports;
    // COM1 to COM16, with COM1 at index 0.
    for (int n = 1; n <= 16; ++n)
        ports << QStringLiteral("COM%1").arg(n);
    QTest::newRow("port list") << "cboCOM" << ports << 0;
    QTest::newRow("PC baud rates")
        << "cboBaudrate" << QStringList{"2400", "4800", "9600", "19200", "38400", "57600", "115200"}
        << 2;
    QTest::newRow("interface") << "cboSetCOM" << QStringList{"RS-232", "RS-485"} << 0;
    QTest::newRow("mode") << "cboSetMode" << QStringList{"Slave", "Master"} << 0;
    QTest::newRow("duplex") << "cboSetDuplex" << QStringList{"Full-Duplex", "Half-Duplex"} << 1;
    QTest::newRow("sync") << "cboSetWay" << QStringList{"ASync", "Sync"} << 1;
    QTest::newRow("module baud rates ends at 57600")
        << "cboSetBaudrate"
        << QStringList{"600", "1200", "2400", "4800", "9600", "19200", "38400", "57600"} << 4;
    QTest::newRow("data format") << "cboSetDataFormat" << QStringList{"N,8,1", "E,8,1"} << 0;
    QTest::newRow("channel") << "cboSetChannel" << hexDigits() << 0;
    QTest::newRow("P/N code") << "cboSetFrequency" << hexDigits() << 0;
}

void TestFrmZarnel::listsAtStartUp()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(int, chosen);
    // Looked up by object name, so renaming a list fails the QVERIFY below.
    const auto *list = m_form->findChild<VbComboBox *>(name);
    QVERIFY(list);
    QCOMPARE(entries(list), items);
    QCOMPARE(list->listIndex(), chosen);
    // The shown text has to be the entry at the chosen index, not just any text.
    QCOMPARE(list->text(), items[chosen]);
    QVERIFY(list->isEditable());
}

void TestFrmZarnel::stateAtStartUp()
{
    frmZarnel &f = *m_form;
    QCOMPARE(f.windowTitle(), StartTitle);
    // The setting and transmit frames and the pin-check button stay hidden until a mode is
    // entered.
    QVERIFY(!f.famSetting->isVisible());
    QVERIFY(!f.famTransmit->isVisible());
    QVERIFY(!f.cmdCheckSetPin->isVisible());
    for (QWidget *shown : std::initializer_list<QWidget *>{f.Frame3, f.cboCOM, f.cboBaudrate,
                                                           f.txtLineControl, f.cmdOpen, f.cmdClose,
                                                           f.cmdSetting, f.cmdTransmit, f.cmdExit})
        QVERIFY2(shown->isVisible(), qPrintable(shown->objectName()));
    QVERIFY(f.cmdOpen->isEnabled());
    QVERIFY(!f.cmdClose->isEnabled());
    QVERIFY(f.cmdSetting->isEnabled());
    QVERIFY(f.cmdTransmit->isEnabled());
    QCOMPARE(f.txtLineControl->text(), QStringLiteral("N,8,1"));
    QVERIFY(!f.MSComm1.portOpen());

    QVERIFY(!f.Timer1.enabled());
    // The timer starts disabled, with an interval that matches the 500 shown in txtInterval.
    QCOMPARE(f.Timer1.interval(), 500);
    QCOMPARE(f.txtInterval->text(), QStringLiteral("500"));
    QCOMPARE(f.SendWith, qint16(0));
    QVERIFY(f.optSendWith[0]->isChecked());
    QCOMPARE(f.txtString->text(), QStringLiteral("String"));
    QVERIFY(f.txtSend->text().isEmpty());
    QVERIFY(f.txtReceive->text().isEmpty());

    // Pointers, so that each variable of the window itself is checked, not a copy.
    for (const QString *empty : {&f.SendData, &f.StatusFM, &f.StatusBD, &f.StatusCH, &f.StatusPN,
                                 &f.StatusReply, &f.DiscardBuf})
        QVERIFY(empty->isEmpty());
    for (qint16 zero : {f.FMInterface, f.FMWay, f.FMMode, f.FMDuplex})
        QCOMPARE(zero, qint16(0));
}

void TestFrmZarnel::titleFollowsAPickedPort()
{
    VbComboBox *ports = m_form->cboCOM;
    ports->showPopup();
    QAbstractItemView *view = ports->view();
    QTRY_VERIFY(view->isVisible());
    // Row 11 is COM12, since COM1 is at row 0.
    const QModelIndex entry = ports->model()->index(11, 0);
    view->scrollTo(entry);
    const QPoint com12 = view->visualRect(entry).center();
    // Scrolling first and then checking the point makes sure the click lands on the entry and not
    // outside the visible rows.
    QVERIFY(view->viewport()->rect().contains(com12));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, com12);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Zarnel Setting Tool  V. 2.2.0  COM12"));

    // Up from COM12 picks row 10, COM11.
    QTest::keyClick(ports, Qt::Key_Up); // the arrow keys pick too
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Zarnel Setting Tool  V. 2.2.0  COM11"));
}

void TestFrmZarnel::titleIgnoresATypedPort()
{
    VbComboBox *ports = m_form->cboCOM;
    ports->setFocus();
    ports->lineEdit()->selectAll();
    // Typing replaces the selected text. The title changes only when an entry is picked, so "COM7"
    // stays in the field while the title stays at COM1.
    QTest::keyClicks(ports, QStringLiteral("COM7"));
    QTest::keyClick(ports, Qt::Key_Tab); // leaving the field picks nothing either
    QCOMPARE(ports->text(), QStringLiteral("COM7"));
    QCOMPARE(m_form->windowTitle(), StartTitle);
}

// Each row gives the port, baud and line-control text typed into the window, and a part the single
// message must contain.
void TestFrmZarnel::openFailureLeavesEverythingAsItWas_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("lineControl");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("name of three characters") << "COM"
                                              << "9600"
                                              << "N,8,1"
                                              << "names no port";
    QTest::newRow("name shorter than three") << "CO"
                                             << "9600"
                                             << "N,8,1"
                                             << "names no port";
    QTest::newRow("empty name") << ""
                                << "9600"
                                << "N,8,1"
                                << "names no port";
    QTest::newRow("rest is no number") << "COMX"
                                       << "9600"
                                       << "N,8,1"
                                       << "is not a port number";
    QTest::newRow("rest is a fraction") << "COM1.5"
                                        << "9600"
                                        << "N,8,1"
                                        << "is not a port number";
    // 40000 is just past the 16-bit range on either side; the expected message quotes the number
    // with its sign.
    QTest::newRow("number beyond 16 bits") << "COM40000"
                                           << "9600"
                                           << "N,8,1"
                                           << "40000 is out of range";
    QTest::newRow("number below 16 bits") << "COM-40000"
                                          << "9600"
                                          << "N,8,1"
                                          << "-40000 is out of range";
    QTest::newRow("no such port") << "COM999"
                                  << "9600"
                                  << "N,8,1"
                                  << "COM999: no such serial port";
    QTest::newRow("port zero") << "COM0"
                               << "9600"
                               << "N,8,1"
                               << "COM0: no such serial port";
    // COM999 names no port, yet these rows expect the settings message, not the missing-port one.
    QTest::newRow("baud rate not a number") << "COM999"
                                            << "fast"
                                            << "N,8,1"
                                            << "Invalid settings";
    QTest::newRow("line control refused") << "COM999"
                                          << "9600"
                                          << "N,9,1"
                                          << "Invalid settings";
}

// After a failed Open, exactly one message is shown and the port, the controls, the title, the
// typed name and DiscardBuf are all as they were.
void TestFrmZarnel::openFailureLeavesEverythingAsItWas()
{
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QFETCH(QString, lineControl);
    QFETCH(QString, messagePart);
    frmZarnel &f = *m_form;
    f.cboCOM->setText(port);
    f.cboBaudrate->setText(baud);
    f.txtLineControl->setText(lineControl);
    const QString title = f.windowTitle();

    // Catches the message so that no modal box blocks the click.
    MessageCatcher catcher;
    QTest::mouseClick(f.cmdOpen, Qt::LeftButton);

    QCOMPARE(catcher.messages.size(), 1);
    QVERIFY2(catcher.messages[0].contains(messagePart), qPrintable(catcher.messages[0]));
    QVERIFY(!f.MSComm1.portOpen());
    QVERIFY(f.cboCOM->isEnabled());
    QVERIFY(f.cboBaudrate->isEnabled());
    QVERIFY(f.cmdOpen->isEnabled());
    QVERIFY(!f.cmdClose->isEnabled());
    QCOMPARE(f.windowTitle(), title);
    QCOMPARE(f.cboCOM->text(), port);
    QVERIFY(f.DiscardBuf.isEmpty());
}

void TestFrmZarnel::messageBoxHasTextOkAndCaptionOnly()
{
    // The real box this time: inspect it while it is open, then press OK.
    QString title, text;
    // Starts as Warning, so the NoIcon comparison only passes once the box has been read.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QMessageBox::StandardButtons buttons;
    // Queued before the click: the box's own event loop runs it while the box is open. Pressing OK
    // closes the box, so the click below returns.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    m_form->cboCOM->setText(QStringLiteral("COM"));
    QTest::mouseClick(m_form->cmdOpen, Qt::LeftButton);

    QCOMPARE(title, QStringLiteral("Zarnel Setting Tool"));
    QVERIFY(text.startsWith(QStringLiteral("\"COM\" names no port")));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // No modal box may still be open once OK has been pressed.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestFrmZarnel::firstFocusAndTabOrder()
{
    frmZarnel &f = *m_form;
    // The window's first focus is Setting, not the first control on the form.
    QCOMPARE(QApplication::focusWidget(), f.cmdSetting);
    // Tab goes through these controls and wraps back to Setting. Close is skipped while it is
    // disabled, as it is at start.
    const QList<QWidget *> order = {f.cmdTransmit, f.txtLineControl, f.cmdOpen,   f.cboBaudrate,
                                    f.cboCOM,      f.cmdExit,        f.cmdSetting};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Close takes its place between the line control and Open once it is enabled.
    f.cmdClose->setEnabled(true);
    f.txtLineControl->setFocus();
    QTest::keyClick(f.txtLineControl, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.cmdClose);
}

void TestFrmZarnel::optionButtonsAreOneTabStop()
{
    frmZarnel &f = *m_form;
    // The transmit frame is hidden at start; it has to be shown before its controls can take
    // focus.
    f.famTransmit->setVisible(true);
    f.cmdSend->setFocus();
    QTest::keyClick(f.cmdSend, Qt::Key_Tab);
    // The option buttons form one tab stop that lands on the checked button, and the next Tab
    // skips the rest to txtSend.
    QCOMPARE(QApplication::focusWidget(), f.optSendWith[0]);
    QTest::keyClick(f.optSendWith[0], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.txtSend);

    // After another button is checked, the same tab stop lands on that button.
    QTest::mouseClick(f.optSendWith[3], Qt::LeftButton);
    QVERIFY(f.optSendWith[3]->isChecked());
    f.cmdSend->setFocus();
    QTest::keyClick(f.cmdSend, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.optSendWith[3]);
}

void TestFrmZarnel::captionsHaveNoMnemonic()
{
    // QKeySequence::mnemonic is empty when the text has no ampersand shortcut, so no caption gives
    // an Alt key.
    const auto buttons = m_form->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons)
        QVERIFY2(QKeySequence::mnemonic(button->text()).isEmpty(),
                 qPrintable(button->objectName()));
    const auto frames = m_form->findChildren<QGroupBox *>();
    for (const QGroupBox *frame : frames)
        QVERIFY2(QKeySequence::mnemonic(frame->title()).isEmpty(), qPrintable(frame->objectName()));
    // The caption still shows a literal ampersand, even though it makes no shortcut.
    QCOMPARE(m_form->cmdSave_Exit->shownCaption(), QStringLiteral("Save & Exit"));

    // The tooltips are compared exactly, trailing space included.
    QCOMPARE(
        m_form->cmdSetting->toolTip(),
        QStringLiteral("Using a wire to connect Pin 1 and Pin2 before you click this button. "));
    QCOMPARE(m_form->cmdTransmit->toolTip(),
             QStringLiteral(
                 "Remove the wire you connect to Pin 1 and Pin2 before you click this button. "));
}

// The class is declared in this file, so its moc output is included here.
QTEST_MAIN(TestFrmZarnel)
#include "tst_frmzarnel.moc"
