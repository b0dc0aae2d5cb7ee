// The picture button's keyboard and caption rules, the same under either bevel.

#include <QtTest>

#include "picturebutton.h"

#include <functional>

namespace {

// Paints a 120 by 40 button with a fixed face colour into an image, so that two captions can be
// compared pixel for pixel.
QImage render(PictureButton::Bevel bevel, const QString &caption)
{
    PictureButton button;
    button.setBevel(bevel);
    button.setFaceColor(QColor(192, 192, 255));
    button.setText(caption);
    button.resize(120, 40);
    return button.grab().toImage();
}

// Calls addRows once for each bevel, with the name used for its rows, so each data function covers
// both bevels with one set of cases.
void addBevelRows(const std::function<void(const char *, PictureButton::Bevel)> &addRows)
{
    addRows("form", PictureButton::Bevel::Form);
    addRows("dialog", PictureButton::Bevel::Dialog);
}

} // namespace

class TestPictureButton : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void shownCaption_data();
    void shownCaption();
    void captionIsDrawnAsShown_data();
    void captionIsDrawnAsShown();
};

void TestPictureButton::keys_data()
{
    QTest::addColumn<PictureButton::Bevel>("bevel");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("repeats"); // auto-repeated presses while the key is held
    QTest::addColumn<int>("clicks");

    // Return, keypad Enter and Space each give one click; a letter gives none.
    addBevelRows([](const char *bevelName, PictureButton::Bevel bevel) {
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::addRow("%s, Return", bevelName) << bevel << int(Qt::Key_Return) << none << 0 << 1;
        QTest::addRow("%s, Enter on the keypad", bevelName)
            << bevel << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0 << 1;
        QTest::addRow("%s, Space", bevelName) << bevel << int(Qt::Key_Space) << none << 0 << 1;
        // Three auto-repeated presses between one press and one release must still give exactly
        // one click.
        QTest::addRow("%s, Return held down", bevelName)
            << bevel << int(Qt::Key_Return) << none << 3 << 1;
        QTest::addRow("%s, a letter", bevelName) << bevel << int(Qt::Key_S) << none << 0 << 0;
    });
}

void TestPictureButton::keys()
{
    QFETCH(PictureButton::Bevel, bevel);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, repeats);
    QFETCH(int, clicks);

    PictureButton button;
    button.setBevel(bevel);
    button.setText(QStringLiteral("Set"));
    QSignalSpy clicked(&button, &QAbstractButton::clicked);

    QTest::keyPress(&button, Qt::Key(key), modifiers);
    for (int i = 0; i < repeats; ++i) {
        // The last argument marks the press as auto-repeated, as a held key produces.
        QKeyEvent again(QEvent::KeyPress, key, modifiers, QString(), true);
        QCoreApplication::sendEvent(&button, &again);
    }
    QTest::keyRelease(&button, Qt::Key(key), modifiers);
    QCOMPARE(clicked.count(), clicks);
}

void TestPictureButton::shownCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::newRow("doubled ampersand") << "Save && Exit"
                                       << "Save & Exit";
    QTest::newRow("two doubled ampersands") << "A && B && C"
                                            << "A & B & C";
    // Each pair of ampersands shows as one, so four show as two.
    QTest::newRow("four ampersands show two") << "&&&&"
                                              << "&&";
    // A single ampersand is shown unchanged instead of being dropped as a mnemonic marker.
    QTest::newRow("no mnemonic: a lone ampersand stays") << "R&D"
                                                         << "R&D";
}

void TestPictureButton::shownCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    PictureButton button;
    // Checks the caption text only, without painting; captionIsDrawnAsShown checks the drawing.
    button.setText(caption);
    QCOMPARE(button.shownCaption(), shown);
}

void TestPictureButton::captionIsDrawnAsShown_data()
{
    QTest::addColumn<PictureButton::Bevel>("bevel");
    addBevelRows([](const char *bevelName, PictureButton::Bevel bevel) {
        QTest::newRow(bevelName) << bevel;
    });
}

void TestPictureButton::captionIsDrawnAsShown()
{
    QFETCH(PictureButton::Bevel, bevel);

    // "&&" is drawn as one "&", and a lone "&" is drawn as it stands, not as a mnemonic.
    const QImage doubled = render(bevel, QStringLiteral("Save && Exit"));
    // An equal image shows "&&" drawn as one ampersand; the differences from four ampersands and
    // from none show it is neither drawn twice nor dropped.
    QCOMPARE(doubled, render(bevel, QStringLiteral("Save & Exit")));
    QVERIFY(doubled != render(bevel, QStringLiteral("Save &&&& Exit")));
    QVERIFY(doubled != render(bevel, QStringLiteral("Save  Exit")));
}

// Needs a full application, since the tests create widgets and grab them.
QTEST_MAIN(TestPictureButton)
#include "tst_picturebutton.moc"
