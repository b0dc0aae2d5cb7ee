// Keeping what the test terminal shows, end to end over a pseudo-terminal: the bytes the
// simulated Zarnel sends saved exactly, seen in hex, copied, and the boxes cleared from
// their menus as by their Clear buttons.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "formtesting.h"
#include "privateruntime.h"
#include "streamtextbox.h"
#include "terminalboxmenu.h"
#include "zarnelbench.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>

class TestFrmZarnelKeep : public QObject
{
    Q_OBJECT

public:
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void saveAsKeepsTheBytes_data();
    void saveAsKeepsTheBytes();
    void hexViewShowsTheBytes();
    void copyTakesTheSelectionOrAll_data();
    void copyTakesTheSelectionOrAll();
    void clearFromTheMenuIsTheClearButton_data();
    void clearFromTheMenuIsTheClearButton();
    void menuByKeyboardAndNamed_data();
    void menuByKeyboardAndNamed();

private:
    // Test mode at a PC speed, with the receive box emptied of what the probe left.
    bool enterTestMode(const QString &baud);
    // What the simulated Zarnel sends, until the receive box holds all of it; what went
    // wrong, or nothing.
    QString arrive(const QByteArray &bytes, int timeoutMs = 20000);
    TerminalBoxMenu *menuOf(StreamTextBox *box) const;

    std::unique_ptr<ZarnelBench> m_bench;
};

#define VERIFY_ARRIVES(...)                                                                        \
    do {                                                                                           \
        const QString failure = arrive(__VA_ARGS__);                                               \
        QVERIFY2(failure.isEmpty(), qPrintable(failure));                                          \
    } while (false)

namespace {

QByteArray everyByte()
{
    // Each value, up and down, so that CR LF, LF CR and NUL runs are in it too.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    for (int i = 255; i >= 0; --i)
        bytes += char(i);
    return bytes;
}

QByteArray flood(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    quint32 x = 0x2545F491;
    while (bytes.size() < size) {
        x ^= x << 13; // xorshift: every byte value, no pattern the box could favour
        x ^= x >> 17;
        x ^= x << 5;
        bytes += char(x & 0xff);
    }
    return bytes;
}

} // namespace

void TestFrmZarnelKeep::init()
{
    m_bench = std::make_unique<ZarnelBench>();
    const QString error = m_bench->start(false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestFrmZarnelKeep::cleanup()
{
    TerminalBoxMenu::setAskSavePath({});
    m_bench.reset();
}

bool TestFrmZarnelKeep::enterTestMode(const QString &baud)
{
    ZarnelBench &b = *m_bench;
    if (!b.open(baud) || !b.click(b.form->cmdTransmit) || !b.form->famTransmit->isVisible())
        return false;
    // The probe's query comes back through the modem; the bytes under test come after it.
    if (!QTest::qWaitFor([&] { return b.received() == "L\r"; }))
        return false;
    QTest::qWait(50);
    return b.click(b.form->Command1) && b.form->txtReceive->length() == 0;
}

QString TestFrmZarnelKeep::arrive(const QByteArray &bytes, int timeoutMs)
{
    StreamTextBox *box = m_bench->form->txtReceive;
    const int expected = box->length() + int(bytes.size());
    m_bench->sim.call([bytes](SimulatedZarnel &m) {
        m.setLogInMemory(false); // a log entry per byte would take far more than the bytes
        m.send(bytes);
    });
    const bool reached = QTest::qWaitFor([&] { return box->length() >= expected; }, timeoutMs);
    if (reached && box->length() == expected)
        return QString();
    return QStringLiteral("the receive box holds %1 characters of %2")
        .arg(box->length())
        .arg(expected);
}

TerminalBoxMenu *TestFrmZarnelKeep::menuOf(StreamTextBox *box) const
{
    return box->findChild<TerminalBoxMenu *>(QString(), Qt::FindDirectChildrenOnly);
}

void TestFrmZarnelKeep::saveAsKeepsTheBytes_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("keys");

    const int shiftS = (Qt::CTRL | Qt::SHIFT | Qt::Key_S).toCombined();
    const int ctrlS = (Qt::CTRL | Qt::Key_S).toCombined();
    QTest::newRow("every byte value, Ctrl+Shift+S") << everyByte() << "9600" << 20000 << shiftS;
    QTest::newRow("every byte value, Ctrl+S") << everyByte() << "115200" << 20000 << ctrlS;
    // 10 MiB at the fastest speed the line takes: the modem paces it, about two minutes.
    QTest::newRow("10 MB flood") << flood(10 * 1024 * 1024) << "921600" << 240000 << shiftS;
}

void TestFrmZarnelKeep::saveAsKeepsTheBytes()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, baud);
    QFETCH(int, timeoutMs);
    QFETCH(int, keys);
    ZarnelBench &b = *m_bench;
    StreamTextBox *box = b.form->txtReceive;
    QVERIFY(enterTestMode(baud));
    VERIFY_ARRIVES(sent, timeoutMs);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QStringList proposed;
    const QString path = folder.filePath(QStringLiteral("kept.bin"));
    TerminalBoxMenu::setAskSavePath([&](QWidget *, const QString &file) {
        proposed << file;
        return path;
    });
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    const QKeyCombination combination = QKeyCombination::fromCombined(keys);
    QTest::keyClick(box, combination.key(), combination.keyboardModifiers());
    QCOMPARE(proposed.size(), 1);
    QVERIFY(b.messages.messages.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QCOMPARE(saved.size(), sent.size());
    QVERIFY2(saved == sent, "the file differs from what the modem sent");

    // The next Save as starts in the folder used last.
    QTest::keyClick(box, combination.key(), combination.keyboardModifiers());
    QCOMPARE(proposed.size(), 2);
    QCOMPARE(QFileInfo(proposed.last()).absolutePath(), QFileInfo(path).absolutePath());

    // A file that cannot be written is said, and nothing is reported as saved.
    TerminalBoxMenu::setAskSavePath(
        [&](QWidget *, const QString &) { return folder.filePath(QStringLiteral("no/such.bin")); });
    QTest::keyClick(box, combination.key(), combination.keyboardModifiers());
    QCOMPARE(b.messages.messages.size(), 1);
    QVERIFY2(b.messages.messages.first().contains(QStringLiteral("such.bin")),
             qPrintable(b.messages.messages.first()));
}

void TestFrmZarnelKeep::hexViewShowsTheBytes()
{
    ZarnelBench &b = *m_bench;
    StreamTextBox *box = b.form->txtReceive;
    QVERIFY(enterTestMode(QStringLiteral("9600")));
    const QByteArray first = QByteArray("L: FM=9\r\n\0\x1b\x7f\x80\xa0\xe9\xff", 16) + "0123456789";
    VERIFY_ARRIVES(first);
    b.form->txtString->setFocus(); // the caret, drawn only in a focused box, stays out of it
    const QImage asText = box->grab().toImage();

    // Ctrl+H while the box has the focus, and again: the text view as it was.
    auto toggle = [&] {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
        b.form->txtString->setFocus();
    };
    QAction *hex = menuOf(box)->hexAction();
    QVERIFY(hex->isCheckable());
    toggle();
    QVERIFY(hex->isChecked());
    QVERIFY(box->hexView());
    QVERIFY(box->grab().toImage() != asText);
    toggle();
    QVERIFY(!hex->isChecked());
    QVERIFY(!box->hexView());
    QCOMPARE(box->grab().toImage(), asText);
    toggle();

    // Rows of a round number of bytes: the bytes in hex, then as text.
    auto rows = [box] {
        QStringList shown;
        for (int row = 0; row < box->shownRowCount(); ++row)
            shown << box->hexRowText(row);
        return shown;
    };
    const int perRow = box->hexBytesPerRow();
    QVERIFY2(perRow >= 4 && 16 % perRow == 0, qPrintable(QString::number(perRow)));
    const int textAt = perRow * 3 + 1; // the cells, two blanks
    auto codesOf = [perRow](const QStringList &shown) {
        QByteArray codes;
        for (const QString &row : shown)
            codes += QByteArray::fromHex(row.left(perRow * 3).toLatin1());
        return codes;
    };
    auto textOf = [textAt](const QStringList &shown) {
        QString text;
        for (const QString &row : shown)
            text += row.mid(textAt);
        return text;
    };
    const QStringList shown = rows();
    QCOMPARE(codesOf(shown), first);
    QCOMPARE(shown.first().left(6), QStringLiteral("4C 3A "));
    // Control characters read as dots, Latin-1 letters as themselves.
    QCOMPARE(textOf(shown), QStringLiteral("L: FM=9......\u00a0\u00e9\u00ff0123456789"));

    // What arrives while the hex view shows joins it.
    const QByteArray more("\r\nOK\r\n");
    VERIFY_ARRIVES(more);
    QCOMPARE(codesOf(rows()), first + more);
    QCOMPARE(box->shownRowCount(), int(first.size() + more.size()) / perRow + 1);
    // Scrolled to the caret's row, the last, as the text view is.
    QVERIFY(box->verticalScrollBar()->maximum() > 0);
    QCOMPARE(box->firstVisibleRow(), box->verticalScrollBar()->maximum());
}

void TestFrmZarnelKeep::copyTakesTheSelectionOrAll_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("copied");

    const QString all = QString::fromLatin1("first line\r\n\0second\r\n", 21);
    QTest::newRow("nothing selected: all") << "" << all;
    QTest::newRow("Ctrl+A") << "Ctrl+A" << all;
    QTest::newRow("Shift+Right from the start") << "Home Shift+Right*5"
                                                << "first";
    QTest::newRow("Shift+Left back from the end")
        << "Shift+Left*9" << QString::fromLatin1("\0second\r\n", 9);
    QTest::newRow("Shift+End stops before the line break") << "Home Shift+End"
                                                           << "first line";
    QTest::newRow("a drag along the first row") << "drag"
                                                << "first line";
    // The receive path puts the caret after each arrival, which drops the selection.
    QTest::newRow("a selection, then an arrival: all") << "Ctrl+A arrival" << all + "more";
}

void TestFrmZarnelKeep::copyTakesTheSelectionOrAll()
{
    QFETCH(QString, how);
    QFETCH(QString, copied);
    ZarnelBench &b = *m_bench;
    StreamTextBox *box = b.form->txtReceive;
    QVERIFY(enterTestMode(QStringLiteral("9600")));
    VERIFY_ARRIVES(QByteArray("first line\r\n\0second\r\n", 21));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QApplication::clipboard()->setText(QStringLiteral("before"));

    for (const QString &step : how.split(' ', Qt::SkipEmptyParts)) {
        const QStringList keyAndCount = step.split('*');
        const int count = keyAndCount.size() > 1 ? keyAndCount.at(1).toInt() : 1;
        const QString key = keyAndCount.first();
        for (int i = 0; i < count; ++i) {
            if (key == "Ctrl+A")
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            else if (key == "Home")
                QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
            else if (key == "Shift+Right")
                QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
            else if (key == "Shift+Left")
                QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
            else if (key == "Shift+End")
                QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
            else if (key == "arrival")
                VERIFY_ARRIVES("more");
            else if (key == "drag") {
                // From the left edge of the first row to far past its end.
                QWidget *view = box->viewport();
                const int y = box->fontMetrics().lineSpacing() / 2;
                QTest::mousePress(view, Qt::LeftButton, {}, QPoint(0, y));
                QTest::mouseMove(view, QPoint(view->width() / 2, y));
                QTest::mouseMove(view, QPoint(view->width() - 1, y));
                QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->width() - 1, y));
            } else
                QFAIL(qPrintable("unknown step " + key));
        }
    }
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
    QCOMPARE(box->text().size(), copied.size() > 21 ? 25 : 21); // copying changes nothing
}

void TestFrmZarnelKeep::clearFromTheMenuIsTheClearButton_data()
{
    QTest::addColumn<bool>("sendBox");
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Send box, menu") << true << true;
    QTest::newRow("Send box, button") << true << false;
    QTest::newRow("Receive box, menu") << false << true;
    QTest::newRow("Receive box, button") << false << false;
}

void TestFrmZarnelKeep::clearFromTheMenuIsTheClearButton()
{
    QFETCH(bool, sendBox);
    QFETCH(bool, byMenu);
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QVERIFY(enterTestMode(QStringLiteral("9600")));
    f.txtString->setText(QStringLiteral("echoed"));
    QVERIFY(b.click(f.cmdSend));
    QTRY_COMPARE(f.txtReceive->text(), QStringLiteral("echoed"));
    QCOMPARE(f.txtSend->text(), QStringLiteral("echoed"));

    StreamTextBox *cleared = sendBox ? f.txtSend : f.txtReceive;
    StreamTextBox *kept = sendBox ? f.txtReceive : f.txtSend;
    if (byMenu) {
        // Shift+F10 and the menu's own key for Clear, as a keyboard user goes.
        cleared->setFocus();
        QTRY_VERIFY(cleared->hasFocus());
        QTest::keyClick(cleared, Qt::Key_F10, Qt::ShiftModifier);
        QMenu *menu = menuOf(cleared)->menu();
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_L);
        QTRY_VERIFY(!menu->isVisible());
    } else {
        QVERIFY(b.click(sendBox ? f.cmdClearSend : f.Command1));
    }
    QCOMPARE(cleared->text(), QString());
    QCOMPARE(cleared->selStart(), 0);
    QCOMPARE(cleared->shownRowCount(), 1);
    QCOMPARE(kept->text(), QStringLiteral("echoed"));
    QVERIFY(b.messages.messages.isEmpty());
    // What arrives next shows from the start.
    QVERIFY(b.click(f.cmdSend));
    QTRY_COMPARE(f.txtReceive->text(), sendBox ? QStringLiteral("echoedechoed") : "echoed");
    QCOMPARE(f.txtSend->text(), sendBox ? QStringLiteral("echoed") : "echoedechoed");
}

void TestFrmZarnelKeep::menuByKeyboardAndNamed_data()
{
    QTest::addColumn<bool>("sendBox");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Receive box, menu key") << false << int(Qt::Key_Menu) << 0;
    QTest::newRow("Receive box, Shift+F10") << false << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Send box, Shift+F10") << true << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestFrmZarnelKeep::menuByKeyboardAndNamed()
{
    QFETCH(bool, sendBox);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ZarnelBench &b = *m_bench;
    QVERIFY(enterTestMode(QStringLiteral("9600")));
    StreamTextBox *box = sendBox ? b.form->txtSend : b.form->txtReceive;
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    if (!sendBox) // the Receive box's menu is opened in the hex view, the Send box's not
        QTest::keyClick(box, Qt::Key_H, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QMenu *menu = menuOf(box)->menu();
    QTRY_VERIFY(menu->isVisible());

    // Each item named and described for a screen reader, with its keys; the hex view's a
    // check item.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(iface);
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *item = iface->child(i);
        if (item->role() == QAccessible::Separator)
            continue;
        const QString name = item->text(QAccessible::Name);
        names << name;
        QVERIFY2(item->text(QAccessible::Description).size() > name.size(), qPrintable(name));
        if (name != QStringLiteral("Clear"))
            QVERIFY2(!item->text(QAccessible::Accelerator).isEmpty(), qPrintable(name));
        QCOMPARE(item->state().checkable, name == QStringLiteral("Show as hex"));
        QCOMPARE(item->state().checked, name == QStringLiteral("Show as hex") && !sendBox);
        QCOMPARE(item->parent()->object(), menu);
    }
    QCOMPARE(names, QStringList({"Copy", "Select All", "Save as...", "Show as hex", "Clear"}));
    QVERIFY(menuOf(box)->hexAction()->isCheckable());
    // An empty box offers nothing to copy or save.
    const bool empty = box->length() == 0;
    for (QAction *action : {menuOf(box)->copyAction(), menuOf(box)->saveAsAction()})
        QCOMPARE(action->isEnabled(), !empty);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(menuOf(box)->copyAction()->isEnabled()); // the keys are never greyed
}

QTEST_MAIN(TestFrmZarnelKeep)
#include "tst_frmzarnel_keep.moc"
