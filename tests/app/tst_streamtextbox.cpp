// The receive and echo box: exact text, rows, caret, and a flat cost per append.

#include <QtTest>

#include "streamtextbox.h"

#include <QScrollBar>
#include <algorithm>

// Each slot builds its own StreamTextBox; the slots that depend on drawing or width show it and
// wait until it is exposed.
class TestStreamTextBox : public QObject
{
    Q_OBJECT

private slots:
    void keepsExactCharacters_data();
    void keepsExactCharacters();
    void rowBreaks_data();
    void rowBreaks();
    void longRunsWrapToTheWidth();
    void caretPlacesAndScrolls();
    void charactersAfterNulAreShown();
    void appendCostStaysFlat_data();
    void appendCostStaysFlat();
    void partialDrawingMatchesAFullOne_data();
    void partialDrawingMatchesAFullOne();
    void bytesAreTheCharacters_data();
    void bytesAreTheCharacters();
    void hexViewRows_data();
    void hexViewRows();
};

namespace {
// Passing the size keeps embedded NUL bytes; a plain const char * would end at the first one.
QString latin1(const char *bytes, int size)
{
    return QString::fromLatin1(bytes, size);
}
} // namespace

void TestStreamTextBox::keepsExactCharacters_data()
{
    QTest::addColumn<QString>("text");
    // Eleven bytes: NUL, C0 controls, an escape sequence, DEL, a C1 control and 0xff.
    QTest::newRow("NUL and control characters") << latin1("a\0b\x01\x1b[0m\x7f\x9f\xff", 11);
    QTest::newRow("line breaks of every kind") << latin1("1\r\n2\n\r3\r4\n5\r\r\n", 13);
    QTest::newRow("blanks and tabs") << latin1("  a\tb  \t ", 9);
    QTest::newRow("beyond Latin-1") << QStringLiteral("\u20ac \U0001F600 x");
}

void TestStreamTextBox::keepsExactCharacters()
{
    QFETCH(QString, text);
    StreamTextBox whole;
    // A fixed size so that the row count depends only on the text and the width, and the two boxes
    // can be compared.
    whole.resize(120, 80);
    whole.setText(text);
    QCOMPARE(whole.text(), text);

    // One character at a time gives the same text and the same rows.
    StreamTextBox pieces;
    pieces.resize(120, 80);
    // Iterating QChar splits a surrogate pair, so its halves arrive in separate appends.
    for (const QChar c : text)
        pieces.append(QString(c));
    QCOMPARE(pieces.text(), text);
    QCOMPARE(pieces.length(), int(text.size()));
    // Equal row counts mean that breaks and wrapping do not depend on where the appends split the
    // text.
    QCOMPARE(pieces.rowCount(), whole.rowCount());
}

void TestStreamTextBox::rowBreaks_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("rows");
    QTest::newRow("no break") << "abc"
                              << "def" << 1;
    // A CR LF or LF CR pair is one break, but two CR or two LF in a row are two breaks, each
    // opening a row.
    QTest::newRow("CR LF is one break") << "a\r\nb"
                                        << "" << 2;
    QTest::newRow("LF CR is one break") << "a\n\rb"
                                        << "" << 2;
    QTest::newRow("lone CR") << "a\rb"
                             << "" << 2;
    QTest::newRow("lone LF") << "a\nb"
                             << "" << 2;
    QTest::newRow("CR CR is two breaks") << "a\r\rb"
                                         << "" << 3;
    QTest::newRow("LF LF is two breaks") << "a\n\nb"
                                         << "" << 3;
    // The CR ends the first append and the LF starts the second; together they must still make a
    // single break.
    QTest::newRow("CR LF split across appends") << "a\r"
                                                << "\nb" << 2;
    QTest::newRow("break at the end opens a row") << "a\r\n"
                                                  << "" << 2;
    // Three breaks give four rows, the last one empty, after the final CR LF.
    QTest::newRow("three CR LF lines") << "L\r\nOK\r\n"
                                       << "OK\r\n"
                                       << 4;
}

void TestStreamTextBox::rowBreaks()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, rows);
    StreamTextBox box;
    // Wide enough that none of these short rows wrap.
    box.resize(400, 100);
    box.append(first);
    box.append(second);
    QCOMPARE(box.rowCount(), rows);
    QCOMPARE(box.text(), first + second);
}

void TestStreamTextBox::longRunsWrapToTheWidth()
{
    StreamTextBox box;
    box.resize(120, 80);
    // Shown and exposed so that the viewport has its real width before the run is laid out.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QString run(200, QLatin1Char('x'));
    box.append(run);
    const int width = box.viewport()->width();
    const int xWidth = box.fontMetrics().horizontalAdvance(QLatin1Char('x'));
    // How many 'x' characters fit in one row of the viewport.
    const int perRow = width / xWidth;
    // Roughly as many rows as the run needs at this width, and never one row.
    QVERIFY2(box.rowCount() >= 200 / perRow && box.rowCount() <= 200 / (perRow - 2) + 1,
             qPrintable(QStringLiteral("%1 rows for %2 per row").arg(box.rowCount()).arg(perRow)));

    // Words move down whole when they fit on a row.
    StreamTextBox words;
    words.resize(120, 80);
    words.show();
    QVERIFY(QTest::qWaitForWindowExposed(&words));
    words.append(QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii"));
    // The words must wrap into more than one row at this width, while text() keeps every blank.
    QVERIFY(words.rowCount() > 1);
    QCOMPARE(words.text(), QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii"));
}

void TestStreamTextBox::caretPlacesAndScrolls()
{
    StreamTextBox box;
    box.resize(150, 60);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    // One hundred CR LF lines in a 60 pixel high box, far more than fit.
    box.append(text);
    QCOMPARE(box.firstVisibleRow(), 0); // the caret is still at the start

    // Moving the caret to the end scrolls to the bottom, so the first visible row equals the
    // scroll bar's maximum.
    box.setSelStart(box.length());
    QCOMPARE(box.selStart(), box.length());
    QCOMPARE(box.firstVisibleRow(), box.verticalScrollBar()->maximum());
    QVERIFY(box.firstVisibleRow() > 90);

    // A negative position is clamped to 0 and scrolls back to the top.
    box.setSelStart(-5);
    QCOMPARE(box.selStart(), 0);
    QCOMPARE(box.firstVisibleRow(), 0);
    // 1 << 20 is 1,048,576, beyond the text, so it is clamped to the length.
    box.setSelStart(1 << 20);
    QCOMPARE(box.selStart(), box.length());
}

void TestStreamTextBox::charactersAfterNulAreShown()
{
    auto render = [](const QString &text) {
        StreamTextBox box;
        box.resize(200, 60);
        box.setText(text);
        // grab() paints the widget into a pixmap without showing it.
        return box.grab().toImage();
    };
    const QImage beforeNul = render(QStringLiteral("ab"));
    // Both boxes are 200 by 60, so the images compare pixel by pixel; the characters from the NUL
    // on must change what is drawn.
    const QImage withNul = render(latin1("ab\0\x01WWWW", 8));
    QCOMPARE(withNul.size(), beforeNul.size());
    QVERIFY2(withNul != beforeNul, "nothing after the NUL was drawn");
}

void TestStreamTextBox::appendCostStaysFlat_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("hexView");
    // A single run with no breaks or blanks, blank-separated words, and control characters in the
    // text and hex views.
    QTest::newRow("no line breaks, no blanks") << QStringLiteral("0123456789ABCDEF") << false;
    QTest::newRow("no line breaks, words") << QStringLiteral("String  ") << false;
    QTest::newRow("control characters") << latin1("\0\x01\x02x\x7f", 5) << false;
    QTest::newRow("control characters, hex view") << latin1("\0\x01\x02x\x7f", 5) << true;
}

void TestStreamTextBox::appendCostStaysFlat()
{
    QFETCH(QString, pattern);
    QFETCH(bool, hexView);
    StreamTextBox box;
    box.resize(212, 106); // the receive box's size
    box.setHexView(hexView);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    QString chunk;
    // The pattern is repeated to exactly 1024 characters: a 5-character pattern 205 times, giving
    // 1025, then cut by one.
    while (chunk.size() < 1024)
        chunk += pattern;
    chunk.truncate(1024);

    // Median time of an arrival as the window handles it: append, caret to the end, paint.
    auto medianArrivalNs = [&](int samples) {
        std::vector<qint64> ns;
        QElapsedTimer clock;
        for (int i = 0; i < samples; ++i) {
            clock.start();
            box.append(chunk);
            box.setSelStart(box.length());
            box.viewport()->repaint();
            ns.push_back(clock.nsecsElapsed());
        }
        // nth_element puts the median at samples / 2 without a full sort; the median ignores
        // single slow samples such as a first paint.
        std::nth_element(ns.begin(), ns.begin() + samples / 2, ns.end());
        return ns[size_t(samples) / 2];
    };

    const qint64 early = medianArrivalNs(200);
    // Whole 1024-character chunks up to 6 MiB, so the length stays a multiple of 1024, as checked
    // below.
    while (box.length() < 6 * 1024 * 1024)
        box.append(chunk);
    const qint64 late = medianArrivalNs(200);

    QCOMPARE(box.length() % 1024, 0);
    QVERIFY(box.text().endsWith(chunk));
    // Generous: a layout that grows with the text is hundreds of times slower by now.
    const qint64 allowed = qMax<qint64>(5 * early, early + 2'000'000);
    QVERIFY2(late <= allowed, qPrintable(QStringLiteral("median append %1 us at start, %2 us "
                                                        "after 6 MB")
                                             .arg(early / 1000)
                                             .arg(late / 1000)));

    // Switching views draws what is in view, and lays out nothing again.
    QElapsedTimer clock;
    clock.start();
    // Four switches bring the box back to the view it started with, as the comparison after the
    // loop checks.
    for (int i = 0; i < 4; ++i) {
        box.setHexView(!box.hexView());
        box.viewport()->repaint();
    }
    const qint64 toggles = clock.nsecsElapsed();
    QCOMPARE(box.hexView(), hexView);
    // The same form of bound, with 40 times the early arrival or 40 ms on top of it.
    QVERIFY2(toggles <= qMax<qint64>(40 * early, early + 40'000'000),
             qPrintable(QStringLiteral("four switches took %1 us after 6 MB, an arrival %2 us")
                            .arg(toggles / 1000)
                            .arg(early / 1000)));
}

void TestStreamTextBox::bytesAreTheCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QByteArray every;
    for (int i = 0; i < 256; ++i)
        every += char(i);
    // All 256 byte values, one each, must come back from bytes() unchanged and in order.
    QTest::newRow("every byte value, one each") << QString::fromLatin1(every) << every;
    // The two characters ^ and @ and a real NUL must give three distinct bytes, whatever is drawn
    // for the NUL.
    QTest::newRow("caret notation is only drawn") << latin1("^@\0", 3) << QByteArray("^@\0", 3);
    // Text from the program beyond Latin-1 never came from the line: kept, as UTF-8.
    QTest::newRow("beyond Latin-1")
        << QStringLiteral("\u00e9\u20ac") << QByteArray("\xc3\xa9\xe2\x82\xac");
}

void TestStreamTextBox::bytesAreTheCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    StreamTextBox box;
    for (const QChar c : text) // as arrivals do, piece by piece
        box.append(QString(c));
    QCOMPARE(box.bytes(), bytes);
}

void TestStreamTextBox::hexViewRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    // Sixteen codes of three characters each, minus the trailing blank, fill 47 columns; two
    // blanks then separate them from the glyphs.
    const auto row = [](const char *codes, const QString &glyphs) {
        return QString::fromLatin1(codes).leftJustified(16 * 3 - 1) + QStringLiteral("  ") + glyphs;
    };
    // Even empty text has one row, for the caret.
    QTest::newRow("empty: one row for the caret") << QString() << QStringList{row("", "")};
    // CR, LF, NUL, ESC, DEL and 0x9f show as dots, while 0xa0 and 0xff show as themselves.
    QTest::newRow("line breaks and controls as dots")
        << latin1("OK\r\n\0\x1b\x7f\x9f\xa0\xff", 10)
        << QStringList{
               row("4F 4B 0D 0A 00 1B 7F 9F A0 FF", QStringLiteral("OK......\u00a0\u00ff"))};
    // Sixteen bytes fill the row, so the caret gets a new empty row after it.
    QTest::newRow("a full row, then the caret's")
        << QStringLiteral("0123456789ABCDEF")
        << QStringList{row("30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46",
                           QStringLiteral("0123456789ABCDEF")),
                       row("", "")};
    // The euro sign has no single byte, so its code column shows -- while its glyph is kept.
    QTest::newRow("beyond Latin-1")
        << QStringLiteral("\u20ac!") << QStringList{row("-- 21", QStringLiteral("\u20ac!"))};
}

void TestStreamTextBox::hexViewRows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    StreamTextBox box;
    box.resize(1600, 200); // wide enough for sixteen bytes a row
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.append(text);
    box.setHexView(true);
    // At 1600 pixels the row holds the full sixteen bytes that the expected rows assume.
    QCOMPARE(box.hexBytesPerRow(), 16);
    QStringList shown;
    for (int r = 0; r < box.shownRowCount(); ++r)
        shown << box.hexRowText(r);
    QCOMPARE(shown, rows);
    // The text itself is untouched, and its rows come back with the text view.
    const int textRows = box.rowCount();
    box.setHexView(false);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.shownRowCount(), textRows);
}

void TestStreamTextBox::partialDrawingMatchesAFullOne_data()
{
    QTest::addColumn<QStringList>("arrivals");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("scrollBack"); // rows the user scrolls up afterwards

    QStringList lines, threeLines, growingRow, splitPairs;
    for (int i = 0; i < 40; ++i) {
        lines << QStringLiteral("line %1\r\n").arg(i);
        threeLines << QStringLiteral("a%1\r\nb%1\r\nc%1\r\n").arg(i);
        growingRow << QStringLiteral("word%1 ").arg(i);
        // Each CR and its LF are separate arrivals, 80 of them in all.
        splitPairs << QStringLiteral("x%1\r").arg(i) << QStringLiteral("\n");
    }
    QTest::newRow("one row per arrival") << lines << false << 0;
    QTest::newRow("three rows per arrival") << threeLines << false << 0;
    QTest::newRow("a row that wraps as it grows") << growingRow << false << 0;
    QTest::newRow("CR and LF in separate arrivals") << splitPairs << false << 0;
    QTest::newRow("with the caret drawn") << lines << true << 0;
    QTest::newRow("scrolled back by two rows") << lines << false << 2;
    QTest::newRow("scrolled back by a page and more") << lines << false << 12;
}

void TestStreamTextBox::partialDrawingMatchesAFullOne()
{
    QFETCH(QStringList, arrivals);
    QFETCH(bool, focused);
    QFETCH(int, scrollBack);

    StreamTextBox box;
    box.resize(150, 100);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // With the focus the caret is drawn, so the partial redraws must also keep the caret right.
    if (focused) {
        box.activateWindow();
        box.setFocus();
        QTRY_VERIFY(box.hasFocus());
    } else {
        box.clearFocus(); // a box shown alone takes the focus
        QVERIFY(!box.hasFocus());
    }
    // What the window holds on screen, as drawn so far: the text and the scroll bar.
    auto onScreen = [&box] {
        for (int pass = 0; pass < 3; ++pass) // the scroll bar follows a pass later
            QCoreApplication::processEvents();
        // grabWindow reads what the screen holds for this window instead of painting anew, so it
        // sees what the partial updates left.
        return box.screen()->grabWindow(box.winId()).toImage();
    };
    // Each arrival is drawn before the next one, the way the receive box gets them one after
    // another.
    for (const QString &arrival : arrivals) {
        box.append(arrival);
        box.setSelStart(box.length());
        onScreen();
    }
    QScrollBar *bar = box.verticalScrollBar();
    // Scrolling up by scrollBack rows; zero leaves the view at the bottom.
    bar->setValue(bar->value() - scrollBack);
    // More than ten rows, so that scrolling back has room.
    QVERIFY(box.rowCount() > 10);

    const QImage drawnInParts = onScreen();
    // Updating the frame, the viewport and the scroll bar redraws everything, and that full
    // drawing must match the one built up in parts pixel for pixel.
    for (QWidget *part : {static_cast<QWidget *>(&box), box.viewport(),
                          static_cast<QWidget *>(box.verticalScrollBar())})
        part->update();
    const QImage drawnAtOnce = onScreen();
    QVERIFY(!drawnAtOnce.isNull());
    QCOMPARE(drawnInParts, drawnAtOnce);
}

// QTEST_MAIN creates a QApplication, which these widgets need.
QTEST_MAIN(TestStreamTextBox)
#include "tst_streamtextbox.moc"
