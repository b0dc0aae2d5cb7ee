/*
 * Table-driven checks of the text helpers behind the simulated modem: parsing and printing its
 * FM/BD/CH/PN settings, mapping a BD digit to a baud rate, parsing reply-fault names, and turning
 * typed escapes into bytes and bytes into escapes. Each `_data` slot fills rows that the slot of
 * the same name fetches one at a time. A valid row is compared against canonical text or bytes. An
 * invalid row only has to produce a nonempty error message.
 */
#include "linetext.h"
#include "simsettings.h"
#include "statusreply.h"

#include <QtTest>

class TestSimText : public QObject
{
    Q_OBJECT

private slots:
    void settingsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("result"); // toText() of the parsed settings

        QTest::newRow("all four") << "FM=D,BD=F,CH=A,PN=1" << true << "FM=D,BD=F,CH=A,PN=1";
        // Fields left out keep their defaults, which this row shows as FM=9, BD=4, CH=0, PN=0. In
        // every valid row, toText prints all four fields in FM, BD, CH, PN order.
        QTest::newRow("some keep the defaults") << "CH=3" << true << "FM=9,BD=4,CH=3,PN=0";
        // Blanks around items are dropped, names and digits are upper-cased, and a label may be
        // followed directly by its digit, so "bd7" is read as BD=7.
        QTest::newRow("lower case, blanks, no =")
            << " fm=c , bd7,pn=f " << true << "FM=C,BD=7,CH=0,PN=F";
        QTest::newRow("last one wins") << "CH=1,CH=2" << true << "FM=9,BD=4,CH=2,PN=0";
        // Empty input is an error rather than all defaults. Each value must be exactly one hex
        // digit, so "10", "G" and a missing digit are all refused.
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("two digits") << "CH=10" << false << "";
        QTest::newRow("not hex") << "PN=G" << false << "";
        QTest::newRow("unknown label") << "XX=1" << false << "";
        QTest::newRow("no digit") << "FM=" << false << "";
    }
    void settingsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, result);
        const ZarnelSettingsResult parsed = ParseZarnelSettings(text);
        // settings converts to false exactly when parsing failed, and only then does the test
        // require error to hold a message.
        QCOMPARE(bool(parsed.settings), valid);
        if (valid)
            QCOMPARE(parsed.settings->toText(), result);
        else
            QVERIFY(!parsed.error.isEmpty());
    }

    void baudRateOfBD_data()
    {
        QTest::addColumn<int>("bd");
        QTest::addColumn<int>("baud");
        QTest::newRow("0: 600") << 0 << 600;
        QTest::newRow("4: 9600") << 4 << 9600;
        QTest::newRow("6: 38400") << 6 << 38400;
        QTest::newRow("7: 57600") << 7 << 57600;
        // C (12) gives the same speed as 4, and F (15) the same as 7. Only the speed is compared
        // here; the parity named in the row is not checked.
        QTest::newRow("C: 9600 even parity") << 12 << 9600;
        QTest::newRow("F: 57600 even parity") << 15 << 57600;
    }
    void baudRateOfBD()
    {
        QFETCH(int, bd);
        QFETCH(int, baud);
        ZarnelSettings s;
        s.bd = bd;
        QCOMPARE(s.baudRate(), baud);
    }

    void faultNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("canonical");

        QTest::newRow("none") << "none" << true << "none";
        QTest::newRow("late with delay") << "late=350" << true << "late=350";
        // A bare "late" takes a delay of 200, and the canonical text always writes the number out.
        QTest::newRow("late default") << "late" << true << "late=200";
        QTest::newRow("pieces with gap") << "pieces=5" << true << "pieces=5";
        // Fault names come out lower-case and setting labels upper-case, and a trailing "=" after
        // a label is dropped, so "bad-digit=PN=" reads back as "bad-digit=PN".
        QTest::newRow("label without =") << "missing-label=ch" << true << "missing-label=CH";
        QTest::newRow("label with =") << "bad-digit=PN=" << true << "bad-digit=PN";
        QTest::newRow("upper-case name") << "SHORT" << true << "short";
        QTest::newRow("unknown") << "loud" << false << "";
        QTest::newRow("negative delay") << "late=-1" << false << "";
        // "short" takes no argument at all, and a label must be one of the known setting names.
        QTest::newRow("argument where none is taken") << "short=3" << false << "";
        QTest::newRow("unknown label") << "missing-label=XY" << false << "";
    }
    void faultNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, canonical);
        const ReplyFaultResult parsed = ParseReplyFault(text);
        QCOMPARE(bool(parsed.fault), valid);
        if (!valid) {
            QVERIFY(!parsed.error.isEmpty());
            return;
        }
        QCOMPARE(parsed.fault->toText(), canonical);
        // The canonical text reads back as the same fault.
        QCOMPARE(ParseReplyFault(canonical).fault->toText(), canonical);
    }

    void escapes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("plain") << "AT" << true << QByteArray("AT");
        // These are C++ literals, so the typed text here is the five characters L, backslash, r,
        // backslash, n, which decode to the three bytes L, CR, LF.
        QTest::newRow("line endings") << "L\\r\\n" << true << QByteArray("L\r\n");
        // \x takes exactly two hex digits in either case; the expected array is given a size of 3
        // so the leading NUL is kept in it.
        QTest::newRow("hex, both cases")
            << "\\x00\\xfF\\x4c" << true << QByteArray("\x00\xff\x4c", 3);
        // The typed text is backslash-backslash-backslash-quote, an escaped backslash followed by
        // an escaped quote, which decodes to two bytes.
        QTest::newRow("backslash and quote") << "\\\\\\\"" << true << QByteArray("\\\"");
        // A character up to U+00FF becomes the single byte of the same value. U+20AC has no such
        // byte, so it is refused.
        QTest::newRow("Latin-1 character") << QString(QChar(0xe9)) << true << QByteArray("\xe9");
        QTest::newRow("lone backslash") << "abc\\" << false << QByteArray();
        QTest::newRow("short hex") << "\\x4" << false << QByteArray();
        QTest::newRow("hex not hex") << "\\xg0" << false << QByteArray();
        QTest::newRow("unknown escape") << "\\q" << false << QByteArray();
        QTest::newRow("beyond Latin-1") << QString(QChar(0x20ac)) << false << QByteArray();
    }
    void escapes()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        const EscapedText decoded = DecodeEscapes(typed);
        QCOMPARE(bool(decoded.bytes), valid);
        if (!valid) {
            QVERIFY(!decoded.error.isEmpty());
            return;
        }
        QCOMPARE(*decoded.bytes, bytes);
    }

    // What the log shows of any byte reads back as that byte.
    void escapedBytesReadBack()
    {
        QByteArray all;
        // All 256 byte values, including NUL, control bytes and bytes above 0x7F.
        for (int b = 0; b < 256; ++b)
            all += char(b);
        // EscapeBytes must keep every output character within printable ASCII 0x20..0x7E, and
        // DecodeEscapes must rebuild the exact input from it, so the two functions act as inverses
        // over every byte.
        const QString shown = EscapeBytes(all);
        for (const QChar c : shown)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, "only printable ASCII is shown");
        QCOMPARE(*DecodeEscapes(shown).bytes, all);
    }
};

// QTEST_APPLESS_MAIN creates no application object; these helpers run without an event loop.
QTEST_APPLESS_MAIN(TestSimText)
#include "tst_simtext.moc"
