// Clicks and keys go through the window system, so a modal dialog blocks them as it would
// block a person.
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "frmsettingerr.h"
#include "frmtransmiterr.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <functional>
#include <memory>

namespace {

enum class Which { Setting, Transmit };

// Expected background of both dialogs, compared exactly with grabbed RGB32 pixels in colours();
// the wiring picture's transparent pixels must show this colour too.
const QColor PaleCyan(192, 255, 255);
// Expected face colour of the Return button, and what must show through the return picture's
// transparent pixels.
const QColor PaleRed(255, 192, 192);

// Builds a fresh, unshown dialog owned by the caller, for tests that read its properties directly
// rather than through showModal.
std::unique_ptr<WiringDialog> makeDialog(Which which)
{
    if (which == Which::Setting)
        return std::make_unique<frmSettingErr>();
    return std::make_unique<frmTransmitErr>();
}

// Resource path of the picture each dialog should display; colours() loads it to compare with the
// grab pixel for pixel.
QString picturePath(Which which)
{
    return which == Which::Setting ? QStringLiteral(":/pictures/wiring-setting.gif")
                                   : QStringLiteral(":/pictures/wiring-transmit.gif");
}

struct ModalRun
{
    bool acted = false;   // the dialog came up active and the action ran
    bool rescued = false; // the test had to close it
};

// Shows the dialog the way the window does and acts on it from inside its modal loop. A
// dialog that the action leaves open is closed here, so a fault fails the test, not hangs it.
ModalRun runModal(Which which, const std::function<void(WiringDialog *)> &act)
{
    // Shared so that the queued lambda and this function see the same flags; the lambda finishes
    // inside showModal's loop, before *run is copied out below.
    auto run = std::make_shared<ModalRun>();
    // A zero-delay timer fires only once an event loop runs, and the first one to run is the modal
    // loop that showModal starts, so the action happens while the dialog is up.
    QTimer::singleShot(0, [run, act] {
        WiringDialog *dialog = nullptr;
        // Keeps the last visible WiringDialog among the top-level widgets; if none is visible the
        // lambda returns and acted stays false.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<WiringDialog *>(w); d && d->isVisible())
                dialog = d;
        if (!dialog)
            return;
        // Acts only once the dialog is the active window, so that key clicks sent to its window
        // handle reach it.
        if (QTest::qWaitForWindowActive(dialog)) {
            run->acted = true;
            act(dialog);
        }
        // Gives the action 5 seconds to close the dialog; otherwise closing it here ends
        // showModal's loop and rescued records the failure.
        if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000)) {
            run->rescued = true;
            dialog->close();
        }
    });
    // Blocks until the dialog closes, either by the action or by the rescue above.
    if (which == Which::Setting)
        frmSettingErr::showModal();
    else
        frmTransmitErr::showModal();
    return *run;
}

// Counts every WiringDialog still among the top-level widgets, visible or hidden, so zero after
// showModal returns means the dialog was destroyed, not merely hidden.
int wiringDialogsAlive()
{
    int alive = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        alive += qobject_cast<WiringDialog *>(w) != nullptr;
    return alive;
}

// The Return button, found by object name; null if the dialog has no child of that name.
QWidget *command1(QWidget *dialog)
{
    return dialog->findChild<QWidget *>(QStringLiteral("Command1"));
}

} // namespace

// Lets Which travel in a test-data column, as addColumn<Which> and QFETCH require.
Q_DECLARE_METATYPE(Which)

class TestWiringDialogs : public QObject
{
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void controls_data();
    void controls();
    void returnCloses_data();
    void returnCloses();
    void escapeLeavesItOpen_data();
    void escapeLeavesItOpen();
    void onlyReturnTakesTheFocus_data();
    void onlyReturnTakesTheFocus();
    void centredOnTheScreen_data();
    void centredOnTheScreen();
    void blocksTheOtherWindows();
    void eachShowingStartsFresh();
    void colours_data();
    void colours();

private:
    // Fills the data table with only the which column, one row per dialog, for tests that need
    // nothing else.
    void bothDialogs();
};

void TestWiringDialogs::bothDialogs()
{
    QTest::addColumn<Which>("which");
    QTest::newRow("setting") << Which::Setting;
    QTest::newRow("transmit") << Which::Transmit;
}

void TestWiringDialogs::form_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    // The size is expected as the current, minimum and maximum size alike, so each dialog is fixed
    // and cannot be resized.
    QTest::newRow("setting") << Which::Setting << "Setting Error" << QSize(435, 460);
    QTest::newRow("transmit") << Which::Transmit << "Transmit Error" << QSize(433, 464);
}

void TestWiringDialogs::form()
{
    QFETCH(Which, which);
    QFETCH(QString, caption);
    QFETCH(QSize, client);

    const auto dialog = makeDialog(which);
    QCOMPARE(dialog->windowTitle(), caption);
    QCOMPARE(dialog->size(), client);
    QCOMPARE(dialog->minimumSize(), client);
    QCOMPARE(dialog->maximumSize(), client);
    QVERIFY(dialog->windowIcon().isNull());
    QVERIFY(dialog->isModal());
    QVERIFY(!dialog->parentWidget());
    const Qt::WindowFlags flags = dialog->windowFlags();
    // Both hint groups are masked together, so any minimize, maximize or help button bit fails the
    // check.
    QVERIFY(!(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
}

void TestWiringDialogs::controls_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // empty: the picture
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("fontPixels"); // points at 120 dpi

    const Which s = Which::Setting, t = Which::Transmit;
    // Each row names a child by object name with its exact geometry in dialog coordinates; the
    // picture rows carry font 0, which is never compared because controls() returns early for
    // them.
    QTest::newRow("setting Label3") << s << "Label3"
                                    << "Subject:" << QRect(10, 20, 101, 31) << 20;
    QTest::newRow("setting Label1")
        << s << "Label1"
        << "1. Please use a wire to connect the SET and GND pins." << QRect(10, 50, 471, 31) << 16;
    QTest::newRow("setting Label2") << s << "Label2"
                                    << "2. Reset the Zarnel." << QRect(10, 80, 301, 21) << 16;
    QTest::newRow("setting Image1") << s << "Image1"
                                    << "" << QRect(30, 90, 300, 363) << 0;
    QTest::newRow("setting Command1") << s << "Command1"
                                      << "Return" << QRect(340, 360, 81, 81) << 18;

    QTest::newRow("transmit Label1") << t << "Label1"
                                     << "Subject:" << QRect(20, 30, 121, 41) << 20;
    QTest::newRow("transmit Label2")
        << t << "Label2"
        << "1. Please remove the wire you use to connect the SET and GND pins."
        << QRect(20, 60, 401, 41) << 18;
    QTest::newRow("transmit Label3") << t << "Label3"
                                     << "2. Reset the Zarnel." << QRect(20, 110, 401, 31) << 18;
    QTest::newRow("transmit Image1") << t << "Image1"
                                     << "" << QRect(30, 120, 305, 339) << 0;
    QTest::newRow("transmit Command1") << t << "Command1"
                                       << "Return" << QRect(340, 370, 81, 81) << 18;
}

void TestWiringDialogs::controls()
{
    QFETCH(Which, which);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(int, fontPixels);

    const auto dialog = makeDialog(which);
    QWidget *control = dialog->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->geometry(), geometry);

    // Buttons are checked for caption and a non-null 40x40 icon; any other control must be a
    // QLabel or the test fails.
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->iconSize(), QSize(40, 40));
        QVERIFY(!button->icon().isNull());
    } else {
        auto *label = qobject_cast<QLabel *>(control);
        QVERIFY(label);
        // An empty text marks the picture row: the label's box must equal the pixmap's own size,
        // for example 300x363 for the setting picture.
        if (text.isEmpty()) {
            // The picture at its own size, not stretched.
            QCOMPARE(label->pixmap().deviceIndependentSize().toSize(), geometry.size());
            QVERIFY(!label->hasScaledContents());
            return;
        }
        QCOMPARE(label->text(), text);
        QVERIFY(label->wordWrap());
        QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    }
    // Reached only by buttons and text labels; pixelSize() is -1 for a font sized in points, so
    // this also requires fonts sized in pixels.
    QCOMPARE(control->font().pixelSize(), fontPixels);
    QVERIFY(control->font().bold());
}

void TestWiringDialogs::returnCloses_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<int>("key"); // 0: a mouse click on Return

    // Four ways to press Return for each of the two dialogs, eight rows in all.
    for (const auto &[label, which] :
         {std::pair("setting", Which::Setting), std::pair("transmit", Which::Transmit)}) {
        // addRow formats the row name printf-style, giving names such as "setting, Enter".
        QTest::addRow("%s, clicked", label) << which << 0;
        QTest::addRow("%s, Enter", label) << which << int(Qt::Key_Enter);
        QTest::addRow("%s, Return key", label) << which << int(Qt::Key_Return);
        QTest::addRow("%s, Space", label) << which << int(Qt::Key_Space);
    }
}

void TestWiringDialogs::returnCloses()
{
    QFETCH(Which, which);
    QFETCH(int, key);

    const ModalRun run = runModal(which, [key](WiringDialog *dialog) {
        // A click goes to the button itself; keys go to the window handle, so they reach whichever
        // widget has the focus, as a person's typing would.
        if (key == 0)
            QTest::mouseClick(command1(dialog), Qt::LeftButton);
        else
            QTest::keyClick(dialog->windowHandle(), Qt::Key(key));
    });

    // showModal returned: the caller goes on, and the dialog is gone.
    QVERIFY(run.acted);
    QVERIFY2(!run.rescued, "Return did not close the dialog");
    // Zero here means showModal destroyed its dialog and left nothing behind.
    QCOMPARE(wiringDialogsAlive(), 0);
}

void TestWiringDialogs::escapeLeavesItOpen_data()
{
    bothDialogs();
}

void TestWiringDialogs::escapeLeavesItOpen()
{
    QFETCH(Which, which);

    bool openAfterEscape = false;
    // processEvents lets any close that Escape might trigger take effect before visibility is
    // read.
    const ModalRun run = runModal(which, [&](WiringDialog *dialog) {
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        openAfterEscape = dialog->isVisible();
        // Space presses the focused Return button, so the dialog closes normally and rescued stays
        // false.
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Space);
    });
    QVERIFY(run.acted);
    QVERIFY(openAfterEscape);
    QVERIFY(!run.rescued);
}

void TestWiringDialogs::onlyReturnTakesTheFocus_data()
{
    bothDialogs();
}

void TestWiringDialogs::onlyReturnTakesTheFocus()
{
    QFETCH(Which, which);

    QString focusAtOpen, focusAfterTab;
    QStringList otherStops;
    // Records the focus at opening, every child other than Command1 that accepts focus, and the
    // focus after Tab; with Command1 the only stop, Tab must leave the focus on it.
    const ModalRun run = runModal(which, [&](WiringDialog *dialog) {
        if (QWidget *focus = QApplication::focusWidget())
            focusAtOpen = focus->objectName();
        for (QWidget *child : dialog->findChildren<QWidget *>())
            if (child != command1(dialog) && child->focusPolicy() != Qt::NoFocus)
                otherStops << child->objectName();
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
        if (QWidget *focus = QApplication::focusWidget())
            focusAfterTab = focus->objectName();
        QTest::mouseClick(command1(dialog), Qt::LeftButton);
    });
    QVERIFY(run.acted);
    QCOMPARE(focusAtOpen, QStringLiteral("Command1"));
    QCOMPARE(focusAfterTab, QStringLiteral("Command1"));
    QCOMPARE(otherStops, QStringList());
    QVERIFY(!run.rescued);
}

void TestWiringDialogs::centredOnTheScreen_data()
{
    bothDialogs();
}

void TestWiringDialogs::centredOnTheScreen()
{
    QFETCH(Which, which);

    // A window in the corner is active, as the main window would be: the dialog has no
    // owner and centres on the screen, not over that window.
    QWidget mainWindow;
    // The main window sits in a corner, so a dialog centred over it would land far from the
    // screen's centre.
    mainWindow.setGeometry(10, 10, 200, 150);
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    QRect shown;
    const ModalRun run = runModal(which, [&](WiringDialog *dialog) {
        // The frame geometry includes the window decorations, so the whole window's centre is the
        // one compared.
        shown = dialog->frameGeometry();
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Space);
    });
    QVERIFY(run.acted);
    const QRect screen = mainWindow.screen()->availableGeometry();
    // Allows two pixels of combined x and y offset for rounding; a centre off by 1,1 passes, one
    // off by 3,0 fails.
    QVERIFY2((shown.center() - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("dialog at %1,%2 %3x%4, screen centre %5,%6")
                            .arg(shown.x())
                            .arg(shown.y())
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(screen.center().x())
                            .arg(screen.center().y())));
}

void TestWiringDialogs::blocksTheOtherWindows()
{
    QWidget mainWindow;
    mainWindow.setGeometry(10, 10, 200, 150);
    // A button on the main window; its click count shows whether input got past the dialog to the
    // window beneath.
    QPushButton button(QStringLiteral("Set the Zarnel"), &mainWindow);
    button.setGeometry(10, 10, 120, 40);
    QSignalSpy clicks(&button, &QPushButton::clicked);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    Qt::WindowModality modality = Qt::NonModal;
    const ModalRun run = runModal(Which::Transmit, [&](WiringDialog *dialog) {
        modality = dialog->windowModality();
        // With QTEST_QPA_MOUSE_HANDLING this click goes through the window system, so the
        // application-modal dialog should swallow it.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(command1(dialog), Qt::LeftButton);
    });
    QVERIFY(run.acted);
    QVERIFY(!run.rescued);
    QCOMPARE(modality, Qt::ApplicationModal);
    // No click reached the main window while the dialog was up.
    QCOMPARE(clicks.count(), 0);

    // The same click reaches the button once the dialog has gone.
    mainWindow.activateWindow();
    // The main window must be active again before the click, or the click could be sent while it
    // is still inactive.
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
}

void TestWiringDialogs::eachShowingStartsFresh()
{
    QWidget mainWindow;
    mainWindow.setGeometry(10, 10, 200, 150);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    // The first showing changes a label's text and place and moves the dialog; none of it may show
    // in the second, which holds only if each showModal builds a new dialog.
    const ModalRun first = runModal(Which::Setting, [](WiringDialog *dialog) {
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("Label1"));
        label->setText(QStringLiteral("changed"));
        label->move(200, 200);
        dialog->move(0, 0);
        QTest::mouseClick(command1(dialog), Qt::LeftButton);
    });
    QVERIFY(first.acted);

    QString text;
    QRect label1;
    QPoint centre;
    const ModalRun second = runModal(Which::Setting, [&](WiringDialog *dialog) {
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("Label1"));
        text = label->text();
        label1 = label->geometry();
        centre = dialog->frameGeometry().center();
        QTest::mouseClick(command1(dialog), Qt::LeftButton);
    });
    QVERIFY(second.acted);
    QCOMPARE(text, QStringLiteral("1. Please use a wire to connect the SET and GND pins."));
    QCOMPARE(label1, QRect(10, 50, 471, 31));
    // Compared with the centre of the primary screen's available area, with the same two-pixel
    // allowance as centredOnTheScreen.
    const QPoint screen = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((centre - screen).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre %1,%2").arg(centre.x()).arg(centre.y())));
}

void TestWiringDialogs::colours_data()
{
    QTest::addColumn<Which>("which");
    QTest::addColumn<QPoint>("emptyPoint"); // in the client area, clear of every control
    QTest::newRow("setting") << Which::Setting << QPoint(430, 200);
    QTest::newRow("transmit") << Which::Transmit << QPoint(425, 200);
}

void TestWiringDialogs::colours()
{
    QFETCH(Which, which);
    QFETCH(QPoint, emptyPoint);

    const auto dialog = makeDialog(which);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QPixmap grabbed = dialog->grab();
    // Pixel coordinates below equal widget coordinates only at a ratio of 1; on a scaled display
    // the test skips rather than fails.
    if (grabbed.devicePixelRatio() != 1.0)
        QSKIP("the pixel checks assume one device pixel per logical pixel");
    // RGB32 drops alpha, so pixelColor gives opaque colours that compare exactly with PaleCyan.
    const QImage shot = grabbed.toImage().convertToFormat(QImage::Format_RGB32);

    // The dialog's background.
    QCOMPARE(shot.pixelColor(2, 2), PaleCyan);
    // The bottom-right sample sits two pixels in from each edge, matching the top-left one at 2,2.
    QCOMPARE(shot.pixelColor(shot.width() - 3, shot.height() - 3), PaleCyan);
    QCOMPARE(shot.pixelColor(emptyPoint), PaleCyan);

    // The picture, pixel for pixel, with the background showing through its transparent
    // colour; the texts may lie over its top edge, so their boxes are left out.
    QImage gif(picturePath(which));
    QVERIFY(!gif.isNull());
    // ARGB32 keeps the alpha channel, so an alpha of 0 marks the pixels where the background
    // should show.
    gif = gif.convertToFormat(QImage::Format_ARGB32);
    const QRect image = dialog->findChild<QWidget *>(QStringLiteral("Image1"))->geometry();
    // The union of every label's box except the picture's own; grab pixels inside it are not
    // compared.
    QRegion texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->objectName() != QLatin1String("Image1"))
            texts += label->geometry();
    // mismatches counts every wrong pixel, first describes the first one for the failure message,
    // and seen and throughPicture show how much of the picture was really compared.
    int mismatches = 0, seen = 0, throughPicture = 0;
    QString first;
    for (int y = 0; y < gif.height(); ++y) {
        for (int x = 0; x < gif.width(); ++x) {
            const QPoint at = image.topLeft() + QPoint(x, y);
            if (texts.contains(at))
                continue;
            const QColor source = gif.pixelColor(x, y);
            const QColor expected = source.alpha() == 0 ? PaleCyan : source;
            throughPicture += source.alpha() == 0;
            ++seen;
            // mismatches++ == 0 holds only at the first mismatch, so first is written once while
            // counting continues.
            if (shot.pixelColor(at) != expected && mismatches++ == 0)
                first = QStringLiteral("at %1,%2: %3 instead of %4")
                            .arg(at.x())
                            .arg(at.y())
                            .arg(shot.pixelColor(at).name(), expected.name());
        }
    }
    // More than nine tenths of the picture's area must have been compared; for the setting
    // picture, 300x363 is 108900 pixels, so more than 98010 of them.
    QVERIFY(seen > image.width() * image.height() * 9 / 10);
    // At least one transparent pixel must have been checked, so the see-through case is really
    // exercised.
    QVERIFY(throughPicture > 0);
    QVERIFY2(mismatches == 0, qPrintable(first));

    // Each text is drawn in dark letters.
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->objectName() == QLatin1String("Image1"))
            continue;
        int dark = 0;
        // The box is clipped to the grab so no pixel outside the image is read; a pixel counts as
        // dark below grey level 64.
        const QRect box = label->geometry() & shot.rect();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 64;
        // More than 40 dark pixels in a label's box are taken as letters drawn there.
        QVERIFY2(dark > 40, qPrintable(label->objectName()));
    }

    // Return: a pale red face with the return picture centred above the caption.
    QWidget *button = command1(dialog.get());
    // A copy of the button's area, so all coordinates below are relative to the button.
    const QImage face = shot.copy(button->geometry());
    // Samples six pixels in from the left and seven from the right at mid-height, beside the
    // picture and caption.
    QCOMPARE(face.pixelColor(6, button->height() / 2), PaleRed);
    QCOMPARE(face.pixelColor(button->width() - 7, button->height() / 2), PaleRed);
    QImage ret(QStringLiteral(":/pictures/return.gif"));
    QVERIFY(!ret.isNull());
    ret = ret.convertToFormat(QImage::Format_ARGB32);
    // True when the return picture matches exactly at this offset, with its transparent pixels
    // showing PaleRed.
    auto pictureAt = [&](int left, int top) {
        for (int y = 0; y < ret.height(); ++y)
            for (int x = 0; x < ret.width(); ++x) {
                const QColor source = ret.pixelColor(x, y);
                const QColor expected = source.alpha() == 0 ? PaleRed : source;
                if (face.pixelColor(left + x, top + y) != expected)
                    return false;
            }
        return true;
    };
    QPoint found(-1, -1);
    // Scans rows from the top and offsets left to right, stopping at the first match; found stays
    // -1,-1 if there is none.
    for (int top = 0; top + ret.height() <= face.height() && found.x() < 0; ++top)
        for (int left = 0; left + ret.width() <= face.width(); ++left)
            if (pictureAt(left, top)) {
                found = QPoint(left, top);
                break;
            }
    QVERIFY2(found.x() >= 0, "the return picture is not on the button");
    // Horizontally centred within one pixel: on an 81-pixel face, a 40-pixel-wide picture must
    // start at 20, give or take 1.
    QVERIFY(qAbs(found.x() - (face.width() - ret.width()) / 2) <= 1);
    int captionInk = 0;
    // Counts dark pixels from just below the picture to three rows above the bottom, four pixels
    // in from each side, where the caption should be.
    for (int y = found.y() + ret.height(); y < face.height() - 3; ++y)
        for (int x = 4; x < face.width() - 4; ++x)
            captionInk += qGray(face.pixel(x, y)) < 64;
    QVERIFY2(captionInk > 40, "no caption below the picture");
}

// QTEST_MAIN builds a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestWiringDialogs)
#include "tst_wiringdialogs.moc"
