/*
 * Checks each bundled GIF in two ways. The header bytes, read straight from the resource, give the
 * signature, the logical screen size and the colour-table size. The decoded image is then checked
 * for its size and, where transparency is expected, for pixels that are only fully clear or fully
 * solid, with a clear top-left corner. The desktop icons are read from the pictures folder at 32
 * by 32 and skipped when no plugin reads their format; initTestCase skips everything when Qt
 * cannot read GIF.
 */
#include <QtTest>

#include <QImageReader>

// The pictures the program loads: GIF89a files of the designed pixel sizes, most with one
// transparent colour. A missing GIF plugin would load them all as null without an error.
class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void gif_data();
    void gif();
    void desktopIcon_data();
    void desktopIcon();
};

void TestPictures::initTestCase()
{
    if (!QImageReader::supportedImageFormats().contains("gif"))
        QSKIP("Qt's GIF image plugin is not installed, so no picture can load");
}

void TestPictures::gif_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("colours");      // entries in the colour table
    QTest::addColumn<bool>("transparent"); // one colour lets the background through

    QTest::newRow("transmit dialog")
        << ":/pictures/wiring-transmit.gif" << QSize(305, 339) << 256 << true;
    QTest::newRow("setting dialog")
        << ":/pictures/wiring-setting.gif" << QSize(300, 363) << 256 << true;
    QTest::newRow("return button") << ":/pictures/return.gif" << QSize(40, 40) << 16 << true;
    QTest::newRow("open") << ":/pictures/open.gif" << QSize(32, 31) << 256 << true;
    QTest::newRow("close") << ":/pictures/close.gif" << QSize(32, 32) << 256 << true;
    QTest::newRow("exit") << ":/pictures/exit.gif" << QSize(32, 32) << 256 << true;
    QTest::newRow("setting") << ":/pictures/setting.gif" << QSize(32, 32) << 256 << true;
    QTest::newRow("transmit") << ":/pictures/transmit.gif" << QSize(32, 31) << 256 << true;
    QTest::newRow("window icon") << ":/pictures/icon.gif" << QSize(32, 32) << 16 << false;
}

void TestPictures::gif()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(int, colours);
    QFETCH(bool, transparent);

    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray data = file.readAll();
    // More than 13 bytes means the whole header and logical screen descriptor are present, up to
    // the flags byte read at index 10.
    QVERIFY(data.size() > 13);
    QCOMPARE(data.left(6), QByteArray("GIF89a"));
    const auto byte = [&](int i) { return int(uchar(data.at(i))); };
    // Width and height are little-endian 16-bit values, so the bytes 0x31 0x01 give 305.
    QCOMPARE(QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8), size);
    QVERIFY2(byte(10) & 0x80, "no global colour table");
    // The low three bits hold n for a table of 2^(n+1) entries, so 7 gives 256 and 3 gives 16.
    QCOMPARE(1 << ((byte(10) & 0x07) + 1), colours);

    const QImage image(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
    if (!transparent)
        return;
    QVERIFY(image.hasAlphaChannel());
    // Each pixel lands in exactly one count; a single transparent colour yields only alpha 0 and
    // 255, so partial must stay zero.
    int clear = 0, solid = 0, partial = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            clear += alpha == 0;
            solid += alpha == 255;
            partial += alpha != 0 && alpha != 255;
        }
    QVERIFY(clear > 0);
    QVERIFY(solid > 0);
    QCOMPARE(partial, 0);
    // The top-left pixel must be the transparent colour.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TestPictures::desktopIcon_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "icon.png" << QByteArray("png");
    QTest::newRow("svg") << "icon.svg" << QByteArray("svg");
}

void TestPictures::desktopIcon()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, format);

    if (!QImageReader::supportedImageFormats().contains(format))
        QSKIP(qPrintable(QStringLiteral("no %1 image plugin").arg(QLatin1String(format))));
    QImageReader reader(QStringLiteral(SETZARNEL_PICTURES "/") + file);
    // Scaling while reading makes the SVG render straight at 32 by 32 and the PNG get scaled to
    // it.
    reader.setScaledSize(QSize(32, 32));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(32, 32));
    // A purple patch behind the tick: the centre is not transparent.
    QCOMPARE(qAlpha(image.pixel(16, 4)), 255);
}

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
