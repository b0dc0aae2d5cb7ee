/*
 * Checks the simulated Zarnel's status reply against each reply fault, against a Pieces fault that
 * splits it in time, and in its unfaulted form. For each fault row, the test parses the fault text
 * with ParseReplyFault and builds a reply with StatusReplyText for each of the 65536 settings. It
 * then compares CheckReply's four properties, and the verdicts of the zarnel reading functions on
 * that reply, with the row's expected booleans. The first setting that disagrees ends the row,
 * naming that setting and the reply it produced.
 */
#include "configprotocol.h"
#include "replyproperties.h"
#include "statusreply.h"

#include <QtTest>

class TestStatusReply : public QObject
{
    Q_OBJECT

private slots:
    // Every variant over all 65536 settings: which of the four properties hold, and what the
    // tool's own reading makes of it (probe, completeness, the four fields read back).
    void variantsOverAllSettings_data()
    {
        // The first column is the fault text given to ParseReplyFault. The next four are what
        // CheckReply should find, and the last three are what the tool's own functions should make
        // of the same reply.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("length");
        QTest::addColumn<bool>("firstL");
        QTest::addColumn<bool>("lineEnd");
        QTest::addColumn<bool>("labels");
        QTest::addColumn<bool>("toolProbes");
        QTest::addColumn<bool>("toolComplete");
        QTest::addColumn<bool>("toolReadsBack");

        // clang-format off
        QTest::newRow("default")          << "none"             << true  << true  << true  << true  << true  << true  << true;
        // Late, reordered and pieced replies are expected to pass every check, just as the default
        // row does.
        QTest::newRow("late")             << "late=300"         << true  << true  << true  << true  << true  << true  << true;
        QTest::newRow("reordered")        << "reordered"        << true  << true  << true  << true  << true  << true  << true;
        QTest::newRow("pieces")           << "pieces=30"        << true  << true  << true  << true  << true  << true  << true;
        // 23 and 25 characters miss the 24 of the default reply, so length and the tool's probe
        // test fail. The tool still finds the reply complete and reads all four fields back.
        QTest::newRow("23 characters")    << "short"            << false << true  << true  << true  << false << true  << true;
        QTest::newRow("25 characters")    << "long"             << false << true  << true  << true  << false << true  << true;
        // A missing label or a non-hex digit breaks the labels property and stops the fields
        // reading back, while length, the first L, the line end, the probe and completeness still
        // hold.
        QTest::newRow("no BD label")      << "missing-label=BD" << true  << true  << true  << false << true  << true  << false;
        QTest::newRow("no FM label")      << "missing-label=FM" << true  << true  << true  << false << true  << true  << false;
        QTest::newRow("CH not hex")       << "bad-digit=CH"     << true  << true  << true  << false << true  << true  << false;
        QTest::newRow("PN not hex")       << "bad-digit=PN"     << true  << true  << true  << false << true  << true  << false;
        // The tool finds labels in either case, so it still reads the fields.
        QTest::newRow("lower-case")       << "lower-case"       << true  << true  << true  << false << true  << true  << true;
        // Without a line end, completeness is the only tool verdict that fails.
        QTest::newRow("never complete")   << "incomplete"       << true  << true  << false << true  << true  << false << true;
        // A silent device gives no reply text, so every property and every verdict is expected
        // false.
        QTest::newRow("silent")           << "silent"           << false << false << false << false << false << false << false;
        // clang-format on
    }
    void variantsOverAllSettings()
    {
        QFETCH(QString, fault);
        QFETCH(bool, length);
        QFETCH(bool, firstL);
        QFETCH(bool, lineEnd);
        QFETCH(bool, labels);
        QFETCH(bool, toolProbes);
        QFETCH(bool, toolComplete);
        QFETCH(bool, toolReadsBack);
        // A fault text the parser refuses ends the row with the parser's own error message.
        const ReplyFaultResult parsed = ParseReplyFault(fault);
        QVERIFY2(parsed.fault, qPrintable(parsed.error));

        // Each setting takes four bits of the counter: FM bits 0-3, BD 4-7, CH 8-11, PN 12-15. For
        // example, 0xF0C3 gives FM=3, BD=12, CH=0, PN=15.
        for (int combination = 0; combination < 0x10000; ++combination) {
            const ZarnelSettings s{combination & 15, (combination >> 4) & 15,
                                   (combination >> 8) & 15, (combination >> 12) & 15};
            const QByteArray text = StatusReplyText(s, *parsed.fault);
            const ReplyProperties p = CheckReply(text, s);
            // The tool's functions see the reply as Latin-1 text built from the same bytes
            // CheckReply checked.
            const QString tool = QString::fromLatin1(text);
            const zarnel::StatusFields read = zarnel::ReadStatusFields(tool);
            // Reading back needs every field read and each value equal to the setting that made
            // the reply; && only dereferences the values once allRead() has passed.
            const bool readsBack = read.allRead() && *read.fm.value == s.fm &&
                                   *read.bd.value == s.bd && *read.ch.value == s.ch &&
                                   *read.pn.value == s.pn;
            const bool asExpected =
                p.length == length && p.firstL == firstL && p.lineEnd == lineEnd &&
                p.labels == labels && zarnel::IsProbeAnswer(tool) == toolProbes &&
                zarnel::IsReplyComplete(tool) == toolComplete && readsBack == toolReadsBack;
            // The message shows the settings as text and the reply run through toHtmlEscaped.
            if (!asExpected)
                QFAIL(
                    qPrintable(QStringLiteral("%1: \"%2\"").arg(s.toText(), tool.toHtmlEscaped())));
        }
    }

    // "L", CR, LF and the rest, each after the gap; the first piece waits for nothing but
    // the answer delay.
    void piecesLeaveWithGaps()
    {
        ReplyFault fault;
        fault.kind = ReplyFault::Kind::Pieces;
        fault.gapMs = 45;
        // With settings 3, 12, 0, 15, the last piece shows the fields in hex: BD 12 as C and PN 15
        // as F.
        const QList<ReplyPiece> pieces = StatusReplyPieces(ZarnelSettings{3, 12, 0, 15}, fault);
        QCOMPARE(pieces.size(), 4);
        QCOMPARE(pieces[0].bytes, QByteArray("L"));
        QCOMPARE(pieces[1].bytes, QByteArray("\r"));
        QCOMPARE(pieces[2].bytes, QByteArray("\n"));
        QCOMPARE(pieces[3].bytes, QByteArray("FM=3 BD=C CH=0 PN=F\r\n"));
        // Only the first piece has no gap; each later one waits the fault's 45 ms.
        QCOMPARE(pieces[0].gapMs, 0);
        for (qsizetype i = 1; i < pieces.size(); ++i)
            QCOMPARE(pieces[i].gapMs, 45);
    }

    void defaultFormat()
    {
        // An unfaulted reply is "L: ", the four fields in hex separated by spaces, then CR LF. 9,
        // 4, 0, 10 give PN=A, 24 bytes in all.
        QCOMPARE(StatusReplyText(ZarnelSettings{9, 4, 0, 10}),
                 QByteArray("L: FM=9 BD=4 CH=0 PN=A\r\n"));
    }
};

// No application object is made, so these tests run without an event loop.
QTEST_APPLESS_MAIN(TestStatusReply)
#include "tst_statusreply.moc"
