/*
 * Tests the text protocol helpers in the zarnel namespace. They build the fixed and set commands,
 * and pack the FM and BD settings into one hexadecimal digit and back. They also judge whether
 * received text is a probe answer or a complete reply, pull single-character fields out of a
 * status reply, and size the wait for that reply from the baud rate. The 24-character GoodReply
 * serves several tables as the model reply, and CR and LF let rows spell out line ends.
 */
#include "configprotocol.h"

#include <QtTest>

using namespace zarnel;

namespace {
const QString CR = QStringLiteral("\r");
const QString LF = QStringLiteral("\n");
// A well-formed reply: 24 characters, "L" first, CR LF last.
const QString GoodReply = QStringLiteral("L FM=9 BD=4 CH=A PN=0 \r\n");
} // namespace

class TestConfigProtocol : public QObject
{
    Q_OBJECT

private slots:
    void fixedCommands()
    {
        // Both commands are compared byte for byte after toLatin1, so any change of character or
        // ending breaks them.
        QCOMPARE(StatusQuery().toLatin1(), QByteArray("\x4C\x0D"));
        QCOMPARE(SaveExitCommand().toLatin1(), QByteArray("\x51\x0D"));
    }

    void buildSetCommand_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("bytes"); // empty: no command
        QTest::newRow("channel 0") << "CH=" << 0 << QByteArray("\x43\x48\x3D\x30\x0D");
        QTest::newRow("channel 10") << "CH=" << 10 << QByteArray("\x43\x48\x3D\x41\x0D");
        QTest::newRow("channel 15") << "CH=" << 15 << QByteArray("CH=F\r");
        QTest::newRow("P/N 10") << "PN=" << 10 << QByteArray("PN=A\r");
        QTest::newRow("FM 9") << "FM=" << 9 << QByteArray("FM=9\r");
        QTest::newRow("BD 4") << "BD=" << 4 << QByteArray("BD=4\r");
        QTest::newRow("value -1") << "CH=" << -1 << QByteArray();
        QTest::newRow("value 16") << "CH=" << 16 << QByteArray();
        QTest::newRow("unknown label") << "XX=" << 1 << QByteArray();
        QTest::newRow("lower-case label") << "ch=" << 1 << QByteArray();
    }
    void buildSetCommand()
    {
        QFETCH(QString, label);
        QFETCH(int, value);
        QFETCH(QByteArray, bytes);
        const std::optional<QString> command = BuildSetCommand(label, value);
        // An empty expected byte string stands for no command, so presence is checked before any
        // content is compared.
        QCOMPARE(command.has_value(), !bytes.isEmpty());
        if (command)
            QCOMPARE(command->toLatin1(), bytes);
    }

    void encodeFM_data()
    {
        QTest::addColumn<int>("duplex");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("interface");
        QTest::addColumn<int>("sync");
        QTest::addColumn<int>("value"); // -1: no value
        QTest::newRow("full slave 232 async") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("half slave 232 sync") << 1 << 0 << 0 << 1 << 9;
        QTest::newRow("all bits") << 1 << 1 << 1 << 1 << 15;
        QTest::newRow("master only") << 0 << 1 << 0 << 0 << 2;
        QTest::newRow("rs485 only") << 0 << 0 << 1 << 0 << 4;
        QTest::newRow("duplex 2") << 2 << 0 << 0 << 0 << -1;
        QTest::newRow("sync -1") << 0 << 0 << 0 << -1 << -1;
    }
    void encodeFM()
    {
        QFETCH(int, duplex);
        QFETCH(int, mode);
        QFETCH(int, interface);
        QFETCH(int, sync);
        QFETCH(int, value);
        const std::optional<qint16> fm = EncodeFM(duplex, mode, interface, sync);
        QCOMPARE(fm.has_value(), value >= 0);
        if (fm)
            QCOMPARE(int(*fm), value);
    }

    void encodeBD_data()
    {
        QTest::addColumn<int>("baudIndex");
        QTest::addColumn<int>("formatIndex");
        QTest::addColumn<int>("value");
        QTest::newRow("9600 N,8,1") << 4 << 0 << 4;
        QTest::newRow("600 E,8,1") << 0 << 1 << 8;
        QTest::newRow("57600 E,8,1") << 7 << 1 << 15;
        QTest::newRow("baud index 8") << 8 << 0 << -1;
        QTest::newRow("baud index -1") << -1 << 0 << -1;
        QTest::newRow("format index 2") << 0 << 2 << -1;
    }
    void encodeBD()
    {
        QFETCH(int, baudIndex);
        QFETCH(int, formatIndex);
        QFETCH(int, value);
        const std::optional<qint16> bd = EncodeBD(baudIndex, formatIndex);
        QCOMPARE(bd.has_value(), value >= 0);
        if (bd)
            QCOMPARE(int(*bd), value);
    }

    // Every digit decodes and encodes back to itself; out of range decodes to nothing.
    void roundTripAllValues()
    {
        // Covers every digit 0 to 15 in both directions, so the encoders and decoders must be
        // exact inverses. 16 and -1 bound the decoders from both sides.
        for (int v = 0; v < 16; ++v) {
            const auto bd = DecodeBD(v);
            QVERIFY(bd);
            QCOMPARE(EncodeBD(bd->baudIndex, bd->formatIndex), std::optional<qint16>(v));
            const auto fm = DecodeFM(v);
            QVERIFY(fm);
            QCOMPARE(EncodeFM(fm->duplex, fm->mode, fm->interface, fm->sync),
                     std::optional<qint16>(v));
        }
        QVERIFY(!DecodeBD(16));
        QVERIFY(!DecodeBD(-1));
        QVERIFY(!DecodeFM(16));
        QVERIFY(!DecodeFM(-1));
    }

    void decodeNamedValues()
    {
        // FM "D" = 13: Half-Duplex, Slave, RS-485, Sync.
        QCOMPARE(*DecodeFM(13), (FMBits{1, 0, 1, 1}));
        // BD "8": 600 (index 0), E,8,1 (index 1); BD "7": 57600 (index 7), N,8,1.
        QCOMPARE(*DecodeBD(8), (BDIndexes{1, 0}));
        // The braces give the format index before the baud index, so 7 decodes to format 0 with
        // baud 7, and 8 to format 1 with baud 0.
        QCOMPARE(*DecodeBD(7), (BDIndexes{0, 7}));
    }

    void isProbeAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("24 chars with L") << GoodReply << true;
        QTest::newRow("23 chars") << GoodReply.left(23) << false;
        QTest::newRow("25 chars") << GoodReply + LF << false;
        QTest::newRow("lower-case l")
            << QString(GoodReply).replace(0, 1, QLatin1Char('l')) << false;
        QTest::newRow("other first char") << QString(24, QLatin1Char('X')) << false;
        QTest::newRow("empty") << QString() << false;
    }
    void isProbeAnswer()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(IsProbeAnswer(text), accepted);
    }

    void isReplyComplete_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        QTest::newRow("L CR LF") << "L" + CR + LF << false;
        QTest::newRow("9 chars ending CR") << QStringLiteral("LFM=9 BD=") + CR << true;
        QTest::newRow("8 chars then CR") << QStringLiteral("LFM=9 BD") + CR << false;
        QTest::newRow("24 ending LF") << GoodReply << true;
        QTest::newRow("24 ending CR") << GoodReply.left(23) + CR << true;
        QTest::newRow("long, ends in digit") << GoodReply.left(22) + QStringLiteral("0") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void isReplyComplete()
    {
        QFETCH(QString, text);
        QFETCH(bool, complete);
        QCOMPARE(IsReplyComplete(text), complete);
    }

    void extractStatusField_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field"); // empty: not found
        QTest::newRow("channel") << GoodReply << "CH="
                                 << "A";
        QTest::newRow("first char is label") << "FM=3rest"
                                             << "FM="
                                             << "3";
        QTest::newRow("lower-case label found") << "L fm=7 x"
                                                << "FM="
                                                << "7";
        QTest::newRow("first occurrence wins") << "L PN=1 PN=2"
                                               << "PN="
                                               << "1";
        QTest::newRow("mixed case, first wins") << "L Pn=5 PN=2"
                                                << "PN="
                                                << "5";
        QTest::newRow("label missing") << "L FM=9 BD=4"
                                       << "CH="
                                       << "";
        QTest::newRow("label at the very end") << "L FM=9 CH="
                                               << "CH="
                                               << "";
        QTest::newRow("empty reply") << ""
                                     << "CH="
                                     << "";
    }
    void extractStatusField()
    {
        QFETCH(QString, reply);
        QFETCH(QString, label);
        QFETCH(QString, field);
        const std::optional<QChar> c = ExtractStatusField(reply, label);
        QCOMPARE(c.has_value(), !field.isEmpty());
        if (c)
            QCOMPARE(QString(*c), field);
    }

    void hexDigitValue_data()
    {
        QTest::addColumn<QChar>("c");
        QTest::addColumn<int>("value");
        QTest::newRow("0") << QChar('0') << 0;
        QTest::newRow("9") << QChar('9') << 9;
        QTest::newRow("A") << QChar('A') << 10;
        QTest::newRow("F") << QChar('F') << 15;
        QTest::newRow("f") << QChar('f') << 15;
        QTest::newRow("G") << QChar('G') << -1;
        QTest::newRow("blank") << QChar(' ') << -1;
        QTest::newRow("CR") << QChar('\r') << -1;
        QTest::newRow("NUL") << QChar(0) << -1;
        QTest::newRow("Latin-1 0xC1") << QChar(0xC1) << -1;
    }
    void hexDigitValue()
    {
        QFETCH(QChar, c);
        QFETCH(int, value);
        const std::optional<qint16> v = HexDigitValue(c);
        QCOMPARE(v.has_value(), value >= 0);
        if (v)
            QCOMPARE(int(*v), value);
    }

    // Each field is read on its own; what is wrong with one spoils no other.
    void readStatusFields_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<int>>("values"); // FM, BD, CH, PN; -1: not read
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QString>("texts"); // what follows each label; '_': nothing
        // Values are the decoded hex digits in FM, BD, CH, PN order, so "94A0" gives 9, 4, 10 and
        // 0.
        QTest::newRow("all present")
            << GoodReply << QList<int>{9, 4, 10, 0} << QStringList() << "94A0";
        // Labels may come in any order and case; bd=C reads as 12 and fm=D as 13.
        QTest::newRow("order free, lower case")
            << "Lpn=3 ch=2 bd=C fm=D  \r\n"
            << QList<int>{13, 12, 2, 3} << QStringList() << "DC23";
        QTest::newRow("BD missing")
            << "L FM=9 XX=4 CH=A PN=0 \r\n"
            << QList<int>{9, -1, 10, 0} << QStringList{"BD= is missing"} << "9_A0";
        // A non-hex character still lands in the field's text, but the value stays empty and one
        // problem quotes it.
        QTest::newRow("CH not hex")
            << "L FM=9 BD=4 CH=Z PN=0 \r\n"
            << QList<int>{9, 4, -1, 0}
            << QStringList{"CH= is followed by \"Z\", not a hexadecimal digit"} << "94Z0";
        QTest::newRow("PN ends the text") << "L FM=9 BD=4 CH=A PN=" << QList<int>{9, 4, 10, -1}
                                          << QStringList{"PN= has no digit after it"} << "94A_";
        // A character that cannot be shown is reported by its code, 13 here. The three labels
        // missing after it each add their own problem, listed in field order.
        QTest::newRow("FM followed by CR")
            << "L FM=\r" << QList<int>{-1, -1, -1, -1}
            << QStringList{"FM= is followed by code 13, not a hexadecimal digit", "BD= is missing",
                           "CH= is missing", "PN= is missing"}
            << "\r___";
    }
    void readStatusFields()
    {
        QFETCH(QString, reply);
        QFETCH(QList<int>, values);
        QFETCH(QStringList, problems);
        QFETCH(QString, texts);
        const StatusFields f = ReadStatusFields(reply);
        // Pointers into f let one loop check the four fields in the order of the values column.
        const QList<const StatusField *> fields{&f.fm, &f.bd, &f.ch, &f.pn};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(fields[i]->value.has_value(), values[i] >= 0);
            if (fields[i]->value)
                QCOMPARE(int(*fields[i]->value), values[i]);
        }
        QCOMPARE(f.problems(), problems);
        // allRead must agree with an empty problem list.
        QCOMPARE(f.allRead(), problems.isEmpty());
        QString shown;
        // Empty texts become underscores so the joined texts can be matched against the texts
        // column.
        for (const StatusField *field : fields)
            shown += field->text.isEmpty() ? QStringLiteral("_") : field->text;
        QCOMPARE(shown, texts);
    }

    // A status read waits a second plus three times the reply's line time, whatever the rate.
    void statusReplyWait_data()
    {
        // The line times match 240 bits per reply: 240 / 2400 s is 100 ms, and a rate of 0 is
        // treated as 1 baud, giving 240 s. The wait is 1000 ms plus three times the exact line
        // time, rounded up once. At 57600 that is 3 * 4.17 = 12.5, so 1013, not 1000 + 3 * 5.
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("lineTimeOfReplyMs");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("2400") << 2400 << 100 << 1300;
        QTest::newRow("4800") << 4800 << 50 << 1150;
        QTest::newRow("9600") << 9600 << 25 << 1075;
        QTest::newRow("57600, rounded up") << 57600 << 5 << 1013;
        QTest::newRow("115200, rounded up") << 115200 << 3 << 1007;
        QTest::newRow("no rate counts as 1 baud") << 0 << 240000 << 721000;
    }
    void statusReplyWait()
    {
        QFETCH(int, baud);
        QFETCH(int, lineTimeOfReplyMs);
        QFETCH(int, waitMs);
        QCOMPARE(LineTimeMs(ProbeAnswerLength, baud), lineTimeOfReplyMs);
        QCOMPARE(StatusReplyWaitMs(baud), waitMs);
    }
};

QTEST_GUILESS_MAIN(TestConfigProtocol)
#include "tst_configprotocol.moc"
