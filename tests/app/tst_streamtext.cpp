// Compact storage for received text: Latin-1 bytes until a wider character arrives, the
// same characters back either way, and slack bounded to about a quarter.

#include <QtTest>

#include "streamtext.h"

#include <limits>

namespace {

// Every Latin-1 value, NUL included, in order.
QString allLatin1()
{
    QString text;
    // Each value from 0 to 255 fits one Latin-1 byte, so this text must never switch the storage
    // to wide; NUL comes first and must count as an ordinary character.
    for (int c = 0; c < 256; ++c)
        text.append(QChar(char16_t(c)));
    return text;
}

// Feeds source in slices of piece characters, and mid clamps the last slice: 256 characters in
// pieces of 7 give 36 full slices and a final one of 4.
void appendInPieces(StreamText &text, const QString &source, qsizetype piece)
{
    for (qsizetype pos = 0; pos < source.size(); pos += piece)
        text.append(QStringView(source).mid(pos, piece));
}

// at() is what layout and painting use; check it against toString() character by character.
void verifyCharacters(const StreamText &text, const QString &expected)
{
    // QCOMPARE returns from this helper on failure, so the loop below only runs when text holds as
    // many characters as expected.
    QCOMPARE(text.size(), expected.size());
    QCOMPARE(text.isEmpty(), expected.isEmpty());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Reports the first differing index with both code units as four hex digits, instead of
        // comparing two long strings at once.
        if (text.at(i) != expected.at(i))
            QFAIL(qPrintable(QStringLiteral("character %1: U+%2, expected U+%3")
                                 .arg(i)
                                 .arg(text.at(i).unicode(), 4, 16, QLatin1Char('0'))
                                 .arg(expected.at(i).unicode(), 4, 16, QLatin1Char('0'))));
    }
    // toString() is checked after at() so that both ways of reading the storage are compared
    // against the same expectation.
    QCOMPARE(text.toString(), expected);
}

} // namespace

class TestStreamText : public QObject
{
    Q_OBJECT

private slots:
    void keepsEveryLatin1ValueNarrow_data();
    void keepsEveryLatin1ValueNarrow();
    void firstWideCharacterKeepsEarlierText_data();
    void firstWideCharacterKeepsEarlierText();
    void assignAndClearReturnToNarrow();
    void midClampsLikeQString_data();
    void midClampsLikeQString();
    void growsByAQuarter_data();
    void growsByAQuarter();
};

// A piece of 1 takes the per-character path, 256 takes one bulk append, and 7 does not divide 256,
// which leaves a short final piece.
void TestStreamText::keepsEveryLatin1ValueNarrow_data()
{
    QTest::addColumn<qsizetype>("piece");
    QTest::newRow("one character at a time") << qsizetype(1);
    QTest::newRow("pieces of 7") << qsizetype(7);
    QTest::newRow("all at once") << qsizetype(256);
}

void TestStreamText::keepsEveryLatin1ValueNarrow()
{
    QFETCH(qsizetype, piece);
    const QString source = allLatin1();
    StreamText text;
    appendInPieces(text, source, piece);
    verifyCharacters(text, source);
    QVERIFY(!text.isWide());
    // capacityBytes() counts bytes, so narrow storage of 256 characters needs at least 256 of
    // them.
    QVERIFY(text.capacityBytes() >= source.size());
    // The range runs past the end; like QString, only the last two characters come back.
    QCOMPARE(text.mid(254, 5), source.mid(254, 5));
}

void TestStreamText::firstWideCharacterKeepsEarlierText_data()
{
    QTest::addColumn<QStringList>("pieces");
    const QString latin1 = allLatin1();
    QTest::newRow("euro alone after all Latin-1") << QStringList{latin1, QStringLiteral("\u20ac")};
    QTest::newRow("wide in the middle of a piece") << QStringList{
        latin1.left(100), latin1.mid(100, 50) + QStringLiteral("\u0100") + latin1.mid(150)};
    QTest::newRow("wide first of all") << QStringList{QStringLiteral("\u20acab"), latin1};
    QTest::newRow("right after NUL and y-diaeresis")
        << QStringList{QStringLiteral("a") + QChar(char16_t(0)) + QStringLiteral("\u00ff"),
                       QStringLiteral("\uffff")};
    // U+1F600 is two UTF-16 units, both above 0xff; they must come back as the same pair, with
    // Latin-1 text on both sides.
    QTest::newRow("surrogate pair") << QStringList{latin1, QStringLiteral("\U0001F600"), latin1};
}

void TestStreamText::firstWideCharacterKeepsEarlierText()
{
    QFETCH(QStringList, pieces);
    StreamText text;
    QString expected;
    for (const QString &piece : pieces) {
        text.append(piece);
        expected += piece;
    }
    QVERIFY(text.isWide());
    verifyCharacters(text, expected);
    // Dropping only the first and last character makes the range cross the point of the switch in
    // every row; the shortest row has 4 characters, giving mid(1, 2).
    QCOMPARE(text.mid(1, expected.size() - 2), expected.mid(1, expected.size() - 2));

    // Narrow text after the switch is appended to the wide storage.
    const QString tail = allLatin1();
    text.append(tail);
    expected += tail;
    QVERIFY(text.isWide());
    verifyCharacters(text, expected);
}

void TestStreamText::assignAndClearReturnToNarrow()
{
    const QString narrow = allLatin1();
    const QString wide = QStringLiteral("x\u20acy");
    StreamText text;

    // assign() replaces the whole content, so the mode follows the new text: wide here, narrow
    // again after the Latin-1 assign below.
    text.assign(wide);
    QVERIFY(text.isWide());
    verifyCharacters(text, wide);

    text.assign(narrow);
    QVERIFY(!text.isWide());
    verifyCharacters(text, narrow);

    text.append(wide);
    QVERIFY(text.isWide());
    text.clear();
    QVERIFY(!text.isWide());
    QVERIFY(text.isEmpty());
    QCOMPARE(text.size(), qsizetype(0));
    // clear() releases the buffer and not only the length, so the capacity drops to zero.
    QCOMPARE(text.capacityBytes(), qsizetype(0));
    QCOMPARE(text.toString(), QString());

    text.append(u"abc");
    QVERIFY(!text.isWide());
    verifyCharacters(text, QStringLiteral("abc"));

    // Assigning an empty string also leaves no buffer behind.
    text.assign(QString());
    QVERIFY(text.isEmpty());
    QCOMPARE(text.capacityBytes(), qsizetype(0));
}

void TestStreamText::midClampsLikeQString_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qsizetype>("pos");
    QTest::addColumn<qsizetype>("len");
    QTest::addColumn<QString>("expected");
    const QString narrow = QStringLiteral("abcdef");
    const QString wide = QStringLiteral("ab\u20acdef");
    const qsizetype huge = std::numeric_limits<qsizetype>::max();
    QTest::newRow("whole, default length") << narrow << qsizetype(0) << qsizetype(-1) << narrow;
    QTest::newRow("inside") << narrow << qsizetype(1) << qsizetype(3) << QStringLiteral("bcd");
    QTest::newRow("length past the end")
        << narrow << qsizetype(4) << qsizetype(10) << QStringLiteral("ef");
    // With the largest qsizetype as length, adding pos and len directly would overflow; the result
    // must still be clamped to the end.
    QTest::newRow("huge length") << narrow << qsizetype(1) << huge << QStringLiteral("bcdef");
    QTest::newRow("zero length") << narrow << qsizetype(2) << qsizetype(0) << QString();
    QTest::newRow("at the end") << narrow << qsizetype(6) << qsizetype(-1) << QString();
    QTest::newRow("past the end") << narrow << qsizetype(7) << qsizetype(2) << QString();
    // Position -2 with length 4 covers -2 to 1, so only indices 0 and 1 remain, giving "ab"; from
    // -5 with length 3 nothing reaches index 0.
    QTest::newRow("negative position reaching in")
        << narrow << qsizetype(-2) << qsizetype(4) << QStringLiteral("ab");
    QTest::newRow("negative position not reaching in")
        << narrow << qsizetype(-5) << qsizetype(3) << QString();
    // A negative position with the default length returns the whole text, as QString::mid does.
    QTest::newRow("negative position, default length")
        << narrow << qsizetype(-3) << qsizetype(-1) << narrow;
    QTest::newRow("empty text") << QString() << qsizetype(0) << qsizetype(-1) << QString();
    QTest::newRow("wide: inside") << wide << qsizetype(1) << qsizetype(3)
                                  << QStringLiteral("b\u20acd");
    QTest::newRow("wide: negative position reaching in")
        << wide << qsizetype(-1) << qsizetype(3) << QStringLiteral("ab");
    QTest::newRow("wide: length past the end")
        << wide << qsizetype(3) << qsizetype(10) << QStringLiteral("def");
    QTest::newRow("wide: past the end") << wide << qsizetype(7) << qsizetype(1) << QString();
}

void TestStreamText::midClampsLikeQString()
{
    QFETCH(QString, source);
    QFETCH(qsizetype, pos);
    QFETCH(qsizetype, len);
    QFETCH(QString, expected);
    StreamText text;
    text.append(source);
    QCOMPARE(text.mid(pos, len), expected);
    // The second comparison checks against QString::mid itself, so a wrong expectation in a row
    // cannot hide a mismatch.
    QCOMPARE(text.mid(pos, len), source.mid(pos, len));
}

void TestStreamText::growsByAQuarter_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<qsizetype>("bytesPerCharacter");
    QTest::newRow("narrow") << QString() << qsizetype(1);
    // The euro sign first makes all the text that follows wide, at two bytes per character.
    QTest::newRow("wide") << QStringLiteral("\u20ac") << qsizetype(2);
}

void TestStreamText::growsByAQuarter()
{
    QFETCH(QString, prefix);
    QFETCH(qsizetype, bytesPerCharacter);
    // 10,000,000 characters in pieces of 4096 take 2442 appends, the last one of 1664 characters.
    const qsizetype total = 10'000'000;
    const qsizetype piece = 4096;
    // A fixed allowance for small sizes, where any minimum allocation would dominate the 30
    // percent bound.
    const qsizetype slackAllowance = 64 * 1024;

    QString chunk;
    for (qsizetype i = 0; i < piece; ++i)
        chunk.append(QChar(char16_t(i % 256)));

    StreamText text;
    text.append(prefix);
    int growths = 0;
    qsizetype capacity = text.capacityBytes();
    while (text.size() < total) {
        // The last append is cut with left() so the size stops exactly at total.
        text.append(QStringView(chunk).left(std::min(piece, total - text.size())));
        if (text.capacityBytes() != capacity) {
            ++growths;
            capacity = text.capacityBytes();
        }
        const qsizetype used = text.size() * bytesPerCharacter;
        // Capacity must cover the used bytes and stay under 1.3 times them plus 64 KiB; at
        // 8,000,000 narrow bytes that is at most 10,465,536.
        if (capacity < used || capacity > used * 13 / 10 + slackAllowance)
            QFAIL(qPrintable(
                QStringLiteral("%1 bytes reserved for %2 bytes of text").arg(capacity).arg(used)));
    }
    QCOMPARE(text.size(), total);
    QCOMPARE(text.isWide(), bytesPerCharacter == 2);
    // Geometric growth: about 40 reallocations, not one per piece (2442).
    QVERIFY2(growths < 80, qPrintable(QString::number(growths)));
    // Checks the start, the second character, a piece boundary, a point inside a piece and the
    // last character.
    for (qsizetype i : {qsizetype(0), qsizetype(1), piece, total / 2 + 7, total - 1}) {
        // Every append starts at the beginning of chunk, so an index past the prefix maps to chunk
        // at (i minus prefix length) modulo piece.
        const QChar expected =
            i < prefix.size() ? prefix.at(i) : chunk.at((i - prefix.size()) % piece);
        QCOMPARE(text.at(i), expected);
    }
}

// Only QCoreApplication is needed, since no widget is created.
QTEST_GUILESS_MAIN(TestStreamText)
#include "tst_streamtext.moc"
