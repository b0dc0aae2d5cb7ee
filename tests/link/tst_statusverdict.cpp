/*
 * Checks how JudgeStatus sorts whatever arrived after a status query into reply, no answer, echo,
 * noise, cut off, not a reply or unreadable. The checks cover the detail text it gives and the
 * four fields it reads from a valid reply. A well-formed reply here is exactly 24 characters
 * beginning with L, and OK, ok, ERR and bare line ends before it are skipped as earlier answers.
 * IsStatusCollected and StatusReplyLacks are checked against the same rules. The first decides
 * when collecting may stop, and the second decides how much of a begun reply is still missing.
 */
#include "statusverdict.h"

#include "configprotocol.h"

#include <QtTest>

using Kind = zarnel::StatusVerdict::Kind;

namespace {
// A whole reply with FM=D BD=E CH=A PN=3: 24 characters.
const QString Good = QStringLiteral("L: FM=D BD=E CH=A PN=3\r\n");
// Passed as the waited time and expected back in the detail, as in "within 1075 ms".
const int WaitMs = 1075;

// Writes the fields in FM, BD, CH, PN order as one hexadecimal digit each, so the good reply gives
// "DEA3".
QString fieldsText(const zarnel::Fields &f)
{
    QString out;
    for (const qint16 v : {f.fm, f.bd, f.ch, f.pn})
        out += zarnel::HexDigit(v);
    return out;
}
} // namespace

class TestStatusVerdict : public QObject
{
    Q_OBJECT

private slots:
    // Every kind of answer to the status query, as received, and how it is judged.
    void judgeStatus_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("fields");  // FM BD CH PN as four digits; Kind::Reply only
        QTest::addColumn<QString>("mention"); // a part of the detail

        // The reply column holds only the part judged as the reply, without the earlier answers
        // that some rows put before it.
        QTest::newRow("reply") << Good << true << Kind::Reply << Good << "DEA3"
                               << "";
        QTest::newRow("reordered") << "L: PN=3 CH=A BD=E FM=D\r\n"
                                   << true << Kind::Reply << "L: PN=3 CH=A BD=E FM=D\r\n"
                                   << "DEA3"
                                   << "";
        // Labels match in any case, and lower-case digits read as the same values, so this row
        // still gives "DEA3".
        QTest::newRow("lower-case labels") << "L: fm=D bd=e ch=a pn=3\r\n"
                                           << true << Kind::Reply << "L: fm=D bd=e ch=a pn=3\r\n"
                                           << "DEA3"
                                           << "";
        // "L\r\n" (3 characters) plus "FM=D BD=E CH=A PN=3\r\n" (21) makes 24, so a line end
        // inside still counts as one reply.
        QTest::newRow("in pieces") << "L\r\nFM=D BD=E CH=A PN=3\r\n"
                                   << true << Kind::Reply << "L\r\nFM=D BD=E CH=A PN=3\r\n"
                                   << "DEA3"
                                   << "";
        QTest::newRow("after a late OK") << "OK\r\n" + Good << true << Kind::Reply << Good << "DEA3"
                                         << "";
        QTest::newRow("after ERR and ok")
            << "ERR\r\nok\r\n" + Good << true << Kind::Reply << Good << "DEA3"
            << "";
        QTest::newRow("after line ends") << "\n\r\n" + Good << true << Kind::Reply << Good << "DEA3"
                                         << "";

        // complete is false whenever the wait ran out rather than the collection finishing.
        QTest::newRow("nothing") << "" << false << Kind::NoAnswer << ""
                                 << ""
                                 << "no modem answered within 1075 ms.";
        QTest::newRow("only a late OK") << "OK\r\n"
                                        << false << Kind::NoAnswer << ""
                                        << ""
                                        << "no modem answered";
        QTest::newRow("echo") << "L\r" << false << Kind::Echo << "L\r"
                              << ""
                              << "only the query came back (\"L\\r\")";
        QTest::newRow("echo begun") << "L" << false << Kind::Echo << "L"
                                    << ""
                                    << "only the query came back (\"L\")";
        QTest::newRow("echo after OK") << "OK\r\nL\r" << false << Kind::Echo << "L\r"
                                       << ""
                                       << "only the query came back";
        // The detail shows non-printing characters escaped, as in "\xf0\x12".
        QTest::newRow("noise") << QString::fromLatin1("\xf0\x12") << false << Kind::Noise
                               << QString::fromLatin1("\xf0\x12") << ""
                               << "only 2 characters of something else (\"\\xf0\\x12\")";
        // Only whole answer lines such as "OK\r\n" are skipped. "OKAY\r\n" is not, so all 6
        // characters count as noise.
        QTest::newRow("okay is no earlier answer") << "OKAY\r\n"
                                                   << false << Kind::Noise << "OKAY\r\n"
                                                   << ""
                                                   << "6 characters of something else";
        // "L: FM=D BD=E" is 12 characters with no line end when the wait ran out, so it is cut off
        // rather than noise.
        QTest::newRow("cut off") << "L: FM=D BD=E" << false << Kind::CutOff << "L: FM=D BD=E"
                                 << ""
                                 << "cut off: 12 characters without a line end within 1075 ms";
        // The length is right, but the text ends in blanks instead of a line end, so it still
        // counts as cut off.
        QTest::newRow("whole but no line end")
            << "L: FM=D BD=E CH=A PN=3  " << false << Kind::CutOff << "L: FM=D BD=E CH=A PN=3  "
            << ""
            << "24 characters without a line end";

        // A finished collection whose length is not 24 is judged on length first, and the detail
        // states the expected shape.
        QTest::newRow("23 characters") << "L:FM=D BD=E CH=A PN=3\r\n"
                                       << true << Kind::NotAReply << "L:FM=D BD=E CH=A PN=3\r\n"
                                       << ""
                                       << "not a status reply: 23 characters (a status reply is "
                                          "24 characters starting with L)";
        QTest::newRow("25 characters") << "L:  FM=D BD=E CH=A PN=3\r\n"
                                       << true << Kind::NotAReply << "L:  FM=D BD=E CH=A PN=3\r\n"
                                       << ""
                                       << "25 characters (";
        QTest::newRow("not starting with L")
            << "X: FM=D BD=E CH=A PN=3\r\n"
            << true << Kind::NotAReply << "X: FM=D BD=E CH=A PN=3\r\n"
            << ""
            << "24 characters, not starting with L";
        // Dropping the LF leaves 23 characters, so this fails on length, not as a cut-off reply.
        QTest::newRow("CR without its LF")
            << "L: FM=D BD=E CH=A PN=3\r" << true << Kind::NotAReply << "L: FM=D BD=E CH=A PN=3\r"
            << ""
            << "23 characters";

        QTest::newRow("bad digit") << "L: FM=D BD=X CH=A PN=3\r\n"
                                   << true << Kind::Unreadable << "L: FM=D BD=X CH=A PN=3\r\n"
                                   << ""
                                   << "BD= is followed by \"X\", not a hexadecimal digit";
        // The right length and first letter, but a label is absent, so the reply cannot be read.
        QTest::newRow("missing label") << "L: FM=D BD=E A    PN=3\r\n"
                                       << true << Kind::Unreadable << "L: FM=D BD=E A    PN=3\r\n"
                                       << ""
                                       << "cannot be read: CH= is missing";
        // Every bad field is reported, joined with "; ", not just the first one found.
        QTest::newRow("two bad fields") << "L: FM=  BD=E CH=A PN=?\r\n"
                                        << true << Kind::Unreadable << "L: FM=  BD=E CH=A PN=?\r\n"
                                        << ""
                                        << "FM= is followed by \" \", not a hexadecimal digit; "
                                           "PN= is followed by \"?\"";
    }
    void judgeStatus()
    {
        QFETCH(QString, received);
        QFETCH(bool, complete);
        QFETCH(Kind, kind);
        QFETCH(QString, reply);
        QFETCH(QString, fields);
        QFETCH(QString, mention);

        const zarnel::StatusVerdict v =
            zarnel::JudgeStatus(received, zarnel::StatusQuery(), complete, WaitMs);
        QCOMPARE(v.kind, kind);
        QCOMPARE(v.reply, reply);
        if (kind == Kind::Reply) {
            QCOMPARE(fieldsText(v.fields), fields);
            QVERIFY2(v.detail.isEmpty(), qPrintable(v.detail));
        } else {
            QVERIFY2(v.detail.contains(mention), qPrintable(v.detail));
        }
        // Only no answer, echo and noise mean no modem. A cut-off, wrong-length or unreadable
        // reply still shows that something answered.
        QCOMPARE(v.noModem(), kind == Kind::NoAnswer || kind == Kind::Echo || kind == Kind::Noise);
    }

    // When a collection may stop: a complete reply, earlier answers left out.
    void isStatusCollected_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<bool>("collected");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("reply") << Good << true;
        // chopped(1) drops the LF, so a reply that ends at its CR already counts as collected.
        QTest::newRow("reply to its CR") << Good.chopped(1) << true;
        // Without the CR there is no line end yet, so collecting goes on.
        QTest::newRow("reply without line end") << Good.chopped(2) << false;
        QTest::newRow("earlier answers only") << "OK\r\nERR\r\nOK\r\n" << false;
        QTest::newRow("earlier answer, reply begun") << "OK\r\nL: FM=D BD=E" << false;
        QTest::newRow("earlier answer, reply") << "ERR\r\n" + Good << true;
        QTest::newRow("echo") << "L\r" << false;
    }
    void isStatusCollected()
    {
        QFETCH(QString, received);
        QFETCH(bool, collected);
        QCOMPARE(zarnel::IsStatusCollected(received), collected);
    }

    // A begun reply's missing characters, for the time a timed-out collection may add.
    void statusReplyLacks_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<int>("lacks");
        QTest::newRow("nothing") << "" << 0;
        // A reply is 24 characters, so a lone "L" lacks 23.
        QTest::newRow("its first character") << "L" << 23;
        // The earlier "OK\r\n" is skipped, and "L: FM=D" is 7 characters, so 17 are missing.
        QTest::newRow("begun after a late OK") << "OK\r\nL: FM=D" << 17;
        // Text that does not begin with L is not a begun reply, so nothing is missing.
        QTest::newRow("noise") << "X: FM" << 0;
        QTest::newRow("whole") << Good << 0;
        // An over-long reply lacks nothing, so the count never goes below zero.
        QTest::newRow("too long") << Good + "x" << 0;
    }
    void statusReplyLacks()
    {
        QFETCH(QString, received);
        QFETCH(int, lacks);
        QCOMPARE(zarnel::StatusReplyLacks(received), lacks);
    }
};

QTEST_GUILESS_MAIN(TestStatusVerdict)
#include "tst_statusverdict.moc"
