// The look of the main window, checked on rendered images.

#include <QtTest>

#include "formtesting.h"
#include "frmzarnel.h"
#include "picturebutton.h"
#include "privateruntime.h"

#include <QFontInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QScreen>

// Each test gets a window built fresh in init() and destroyed in cleanup(), so every data row
// samples the window exactly as it comes up at start-up.
class TestFrmZarnelLook : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain() before it creates the application object, so the private runtime
    // folder is in place before any window or setting is read.
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void fixedSizeAndCentred();
    void coloursAtStartUp_data();
    void coloursAtStartUp();
    void coloursOfTheModeFrames_data();
    void coloursOfTheModeFrames();
    void fontsAt120Dpi_data();
    void fontsAt120Dpi();
    void picturesAndIcon_data();
    void picturesAndIcon();

private:
    // Owned here so that cleanup() can destroy the window between rows. No row can then see
    // colours or frames left over from an earlier one.
    std::unique_ptr<frmZarnel> m_form;
};

namespace {
// Pixels are compared with QColor equality, so these must match the rendered shades exactly; one
// step off in any channel fails the row.
const QColor LightYellow(255, 255, 192);
const QColor LightBlue(192, 192, 255);
const QColor LightOrange(255, 224, 192);

// grab() paints the widget alone, without the window frame. The points in the data rows are
// therefore client coordinates from the widget's top-left corner.
QImage render(QWidget &widget)
{
    return widget.grab().toImage();
}
} // namespace

void TestFrmZarnelLook::init()
{
    m_form = std::make_unique<frmZarnel>();
    m_form->show();
    // Waiting for exposure means the window has been placed and laid out before any test reads its
    // screen, its frame geometry or its rendered pixels.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestFrmZarnelLook::cleanup()
{
    m_form.reset();
}

void TestFrmZarnelLook::fixedSizeAndCentred()
{
    // The rendered size, the minimum and the maximum must all be 534 by 600, so the window cannot
    // be resized either way.
    QCOMPARE(render(*m_form).size(), QSize(534, 600));
    QCOMPARE(m_form->minimumSize(), QSize(534, 600));
    QCOMPARE(m_form->maximumSize(), QSize(534, 600));
    // The window's frame centre is compared with the centre of the screen's available area. The
    // horizontal tolerance is 2 px and the vertical one 40 px, so a frame centred at (960, 560) on
    // an area centred at (960, 540) passes with an offset of 0,20.
    const QRect screen = m_form->screen()->availableGeometry();
    const QPoint offset = m_form->frameGeometry().center() - screen.center();
    QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 40,
             qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
}

void TestFrmZarnelLook::coloursAtStartUp_data()
{
    // Each row names one client pixel and the colour it must have, read from a single render.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    // Client coordinates: 12 twips to the pixel.
    QTest::newRow("empty lower part of the window") << QPoint(267, 400) << LightYellow;
    QTest::newRow("window below the frames' place") << QPoint(10, 590) << LightYellow;
    QTest::newRow("inside COM status, between Open and Close") << QPoint(150, 150) << LightYellow;
    QTest::newRow("label Port shows the frame's yellow") << QPoint(118, 58) << LightYellow;
    QTest::newRow("label Baud Rate is orange") << QPoint(238, 59) << LightOrange;
    QTest::newRow("Set the Zarnel, beside its picture") << QPoint(296, 46) << LightBlue;
    QTest::newRow("Test the Zarnel, beside its picture") << QPoint(396, 46) << LightBlue;
    QTest::newRow("Exit Program, corner") << QPoint(325, 135) << LightBlue;
    QTest::newRow("Open, corner") << QPoint(65, 125) << LightBlue;
    QTest::newRow("Close (disabled) keeps its colour") << QPoint(185, 125) << LightBlue;
}

void TestFrmZarnelLook::coloursAtStartUp()
{
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    // A point outside the image would give an invalid colour, which fails the comparison rather
    // than passing it.
    QCOMPARE(render(*m_form).pixelColor(at), colour);
}

void TestFrmZarnelLook::coloursOfTheModeFrames_data()
{
    // These rows show one mode frame first and then sample inside it, so the colours checked are
    // those of the frame's own groups and buttons.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("setting frame between its groups")
        << "famSetting" << QPoint(265, 300) << LightYellow;
    QTest::newRow("setting frame, inside Interface group")
        << "famSetting" << QPoint(100, 400) << LightYellow;
    QTest::newRow("Set button of the mode group") << "famSetting" << QPoint(145, 375) << LightBlue;
    QTest::newRow("Read Status") << "famSetting" << QPoint(155, 505) << LightBlue;
    QTest::newRow("test frame between its groups")
        << "famTransmit" << QPoint(270, 260) << LightYellow;
    QTest::newRow("option button None") << "famTransmit" << QPoint(123, 242) << LightYellow;
    QTest::newRow("Clear under the Send box") << "famTransmit" << QPoint(55, 505) << LightBlue;
}

void TestFrmZarnelLook::coloursOfTheModeFrames()
{
    QFETCH(QString, frame);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    // The frame is looked up by object name and shown before the render, so its contents are drawn
    // over the window's lower part.
    m_form->findChild<QFrame *>(frame)->show();
    QCOMPARE(render(*m_form).pixelColor(at), colour);
}

void TestFrmZarnelLook::fontsAt120Dpi_data()
{
    // The expected pixel sizes follow from the point sizes in the row names at 120 dpi: pixels =
    // points × 120 / 72. For example, 7.8 pt gives 13 px, 10.8 pt gives 18 px and 9.6 pt gives 16
    // px.
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::newRow("window default, Arial 7.8 pt") << "cboCOM" << 13 << false;
    QTest::newRow("COM status, Arial 10.8 pt bold") << "Frame3" << 18 << true;
    QTest::newRow("Port, Arial 9 pt bold") << "Label11" << 15 << true;
    QTest::newRow("Open, Arial 7.8 pt bold") << "cmdOpen" << 13 << true;
    QTest::newRow("Interface group, Arial 8.4 pt bold") << "Frame9" << 14 << true;
    QTest::newRow("Read Status, Arial 10.2 pt bold") << "cmdDiag" << 17 << true;
    QTest::newRow("string box, Arial 9.6 pt") << "txtString" << 16 << false;
    QTest::newRow("receive box, window default") << "txtReceive" << 13 << false;
}

void TestFrmZarnelLook::fontsAt120Dpi()
{
    QFETCH(QString, control);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    const QWidget *widget = m_form->findChild<QWidget *>(control);
    QVERIFY(widget);
    // QFontInfo reports the font actually resolved for the widget on this system, not the one
    // requested, so the checks hold only where the screen resolves at 120 dpi.
    const QFontInfo font(widget->font());
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.bold(), bold);
    // Liberation Sans is accepted because it stands in for Arial, with the same metrics, on
    // systems where Arial is not installed.
    QVERIFY2(font.family() == QLatin1String("Arial") ||
                 font.family() == QLatin1String("Liberation Sans"),
             qPrintable(font.family()));
}

void TestFrmZarnelLook::picturesAndIcon_data()
{
    // Some pictures are 32 by 31 rather than square, and the size is checked exactly.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QSize>("size");
    QTest::newRow("Open") << "cmdOpen" << QSize(32, 31);
    QTest::newRow("Close") << "cmdClose" << QSize(32, 32);
    QTest::newRow("Exit Program") << "cmdExit" << QSize(32, 32);
    QTest::newRow("Set the Zarnel") << "cmdSetting" << QSize(32, 32);
    QTest::newRow("Test the Zarnel") << "cmdTransmit" << QSize(32, 31);
}

void TestFrmZarnelLook::picturesAndIcon()
{
    QFETCH(QString, button);
    QFETCH(QSize, size);
    // The pictures are GIFs, so without the plugin they would load empty and every size check
    // would fail for that reason alone.
    if (!QImageReader::supportedImageFormats().contains("gif"))
        QSKIP("Qt's GIF image plugin is missing: the pictures cannot load");
    auto *control = m_form->findChild<PictureButton *>(button);
    QVERIFY(control);
    QCOMPARE(control->picture().size(), size);
    QVERIFY(!m_form->windowIcon().isNull());

    // The picture is drawn: the button looks different without it.
    const QImage withPicture = control->grab().toImage();
    // The picture is removed only for one grab and then put back, so the button is left as it was
    // found.
    const QPixmap picture = control->picture();
    control->setPicture(QPixmap());
    const QImage without = control->grab().toImage();
    control->setPicture(picture);
    // Pixels are counted where the two grabs differ. More than a tenth of the picture's area must
    // change: for 32 by 32 that is more than 102 pixels, and for 32 by 31 more than 99, with
    // integer division.
    int changed = 0;
    for (int y = 0; y < withPicture.height(); ++y)
        for (int x = 0; x < withPicture.width(); ++x)
            changed += withPicture.pixel(x, y) != without.pixel(x, y);
    QVERIFY2(changed > size.width() * size.height() / 10, qPrintable(QString::number(changed)));
}

QTEST_MAIN(TestFrmZarnelLook)
#include "tst_frmzarnel_look.moc"
