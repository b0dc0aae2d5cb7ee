/*
 * Drives TelnetCodec through data-driven Qt tests: option negotiation from start() and from the
 * server's requests, decoding of data however it is split, COM-PORT subnegotiation replies and
 * their values, the client commands it builds, and encoding for sending. Each case builds a fresh
 * codec. start() and a first decode() bring it into binary or plain Telnet mode before the bytes
 * under test are given, because the CR NUL rules depend on whether BINARY was agreed.
 */
#include "telnetcodec.h"

#include <QtTest>

using namespace telnet;

namespace {
// Builds a byte string from ints; each value is narrowed to char, so 255 (IAC) fits in one byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// Options and commands the codec has no names for, used to check that unknown ones are refused or
// skipped.
constexpr int Echo = 1;
constexpr int TerminalType = 24;
constexpr int Nop = 241;
constexpr int Ga = 249;

// Every option request that start() makes, answered as a willing server answers.
const QByteArray Agreed = bytes({IAC, DO, Binary, IAC, DO, SuppressGoAhead, IAC, DO, ComPort, IAC,
                                 WILL, Binary, IAC, WILL, SuppressGoAhead});
} // namespace

class TestTelnetCodec : public QObject
{
    Q_OBJECT

private slots:
    void start()
    {
        TelnetCodec codec;
        QCOMPARE(codec.start(), bytes({IAC, WILL, Binary, IAC, WILL, SuppressGoAhead, IAC, WILL,
                                       ComPort, IAC, DO, Binary, IAC, DO, SuppressGoAhead}));
        // Asked once: a second start does not ask again.
        QCOMPARE(codec.start(), QByteArray());
    }

    void negotiation_data()
    {
        // started says whether start() ran first; answer is what the codec must send back;
        // accepted and refused are the COM-PORT state afterwards.
        QTest::addColumn<bool>("started");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("refused");
        QTest::newRow("willing server") << true << Agreed << QByteArray() << true << false;
        // Requests matching the state already agreed get no reply, so two codecs cannot answer
        // each other forever.
        QTest::newRow("requests repeated: answered once, never looped")
            << true << Agreed + Agreed << QByteArray() << true << false;
        // Without start(), the codec still agrees to what it supports: DO ComPort gets WILL
        // ComPort and WILL Binary gets DO Binary.
        QTest::newRow("server asks first")
            << false << bytes({IAC, DO, ComPort, IAC, WILL, Binary})
            << bytes({IAC, WILL, ComPort, IAC, DO, Binary}) << true << false;
        QTest::newRow("unknown options refused")
            << true << bytes({IAC, WILL, Echo, IAC, DO, TerminalType})
            << bytes({IAC, DONT, Echo, IAC, WONT, TerminalType}) << false << false;
        // Only the client side of COM-PORT is taken; the server offering its own is refused with
        // DONT.
        QTest::newRow("server's own COM-PORT refused")
            << true << bytes({IAC, WILL, ComPort}) << bytes({IAC, DONT, ComPort}) << false << false;
        // A refusal of the codec's own offer needs no answer, but it marks COM-PORT refused.
        QTest::newRow("COM-PORT refused")
            << true << bytes({IAC, DONT, ComPort}) << QByteArray() << false << true;
        // accepted follows the latest state, so a withdrawal after agreement clears it, sets
        // refused and is acknowledged with WONT.
        QTest::newRow("COM-PORT taken, then withdrawn")
            << true << bytes({IAC, DO, ComPort, IAC, DONT, ComPort}) << bytes({IAC, WONT, ComPort})
            << false << true;
        // The server may drop BINARY after agreement; the codec acknowledges with DONT and
        // COM-PORT stays accepted.
        QTest::newRow("server stops BINARY") << true << Agreed + bytes({IAC, WONT, Binary})
                                             << bytes({IAC, DONT, Binary}) << true << false;
        // WONT or DONT for an option that was never on changes nothing and so is not answered.
        QTest::newRow("refusal of a refused option not answered")
            << true << bytes({IAC, WONT, Echo, IAC, DONT, TerminalType}) << QByteArray() << false
            << false;
    }
    void negotiation()
    {
        QFETCH(bool, started);
        QFETCH(QByteArray, server);
        TelnetCodec codec;
        if (started)
            (void)codec.start();
        // decode() splits the input into answer (bytes to send back) and data; negotiation must
        // leave data empty.
        const TelnetCodec::Decoded d = codec.decode(server);
        QTEST(d.answer, "answer");
        QCOMPARE(d.data, QByteArray());
        QTEST(codec.comPortAccepted(), "accepted");
        QTEST(codec.comPortRefused(), "refused");
    }

    void data_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("data");
        // binary chooses whether BINARY was agreed before the bytes under test, which decides how
        // CR NUL is read.
        QTest::newRow("plain") << true << QByteArray("L0123\r") << QByteArray("L0123\r");
        QTest::newRow("doubled IAC is one byte")
            << true << bytes({'a', IAC, IAC, 'b', IAC, IAC, IAC, IAC})
            << bytes({'a', IAC, 'b', IAC, IAC});
        // IAC Nop, IAC Ga and even a negotiation request in mid-stream are taken out, and the data
        // around them joins up.
        QTest::newRow("commands between data dropped")
            << true << bytes({'a', IAC, Nop, 'b', IAC, Ga, IAC, DO, Binary, 'c'})
            << QByteArray("abc");
        // A whole subnegotiation, up to IAC SE, is removed from the data.
        QTest::newRow("subnegotiation between data dropped")
            << true << bytes({'a', IAC, SB, ComPort, 106, 0x60, IAC, SE, 'b'}) << QByteArray("ab");
        QTest::newRow("binary: CR NUL kept") << true << bytes({13, 0, 'x'}) << bytes({13, 0, 'x'});
        // Traced: CR NUL becomes CR, CR LF stays, and in CR CR NUL the first CR is kept and the
        // second loses its NUL.
        QTest::newRow("plain Telnet: CR NUL is CR")
            << false << bytes({13, 0, 'x', 13, 10, 13, 13, 0}) << bytes({13, 'x', 13, 10, 13, 13});
        // A CR waiting for its next byte must not swallow an escaped IAC that follows it.
        QTest::newRow("plain Telnet: CR then IAC IAC")
            << false << bytes({13, IAC, IAC}) << bytes({13, IAC});
    }
    void data()
    {
        QFETCH(bool, binary);
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, data);
        const auto opened = [binary] {
            TelnetCodec codec;
            (void)codec.start();
            (void)codec.decode(binary ? Agreed : bytes({IAC, DO, ComPort}));
            return codec;
        };
        TelnetCodec whole = opened();
        QCOMPARE(whole.decode(server).data, data);
        // However the connection cuts the bytes into pieces.
        TelnetCodec pieces = opened();
        QByteArray gathered;
        // One byte per call shows the decoder keeps its place across calls, for example an IAC at
        // the end of one piece.
        for (const char c : server)
            gathered += pieces.decode(QByteArray(1, c)).data;
        QCOMPARE(gathered, data);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<QList<QByteArray>>("values");
        QTest::addColumn<int>("dropped");
        // The server's code 101 comes out as command 1, with the four value bytes as they were
        // sent.
        QTest::newRow("baud rate")
            << bytes({IAC, SB, ComPort, 101, 0, 0, 0x25, 0x80, IAC, SE}) << QList<int>{1}
            << QList<QByteArray>{bytes({0, 0, 0x25, 0x80})} << 0;
        QTest::newRow("settings in a row")
            << bytes({IAC, SB,  ComPort, 102, 8,  IAC,     SE,  IAC, SB,  ComPort, 103,
                      1,   IAC, SE,      IAC, SB, ComPort, 104, 1,   IAC, SE})
            << QList<int>{2, 3, 4} << QList<QByteArray>{bytes({8}), bytes({1}), bytes({1})} << 0;
        // Doubled IACs inside a value are unescaped; a lone IAC followed by SE ends it.
        QTest::newRow("doubled IAC in a value")
            << bytes({IAC, SB, ComPort, 101, 0, IAC, IAC, 0, IAC, IAC, IAC, SE}) << QList<int>{1}
            << QList<QByteArray>{bytes({0, IAC, 0, IAC})} << 0;
        // Code 1 is the client's own command code, so it yields no reply and is not counted as
        // dropped.
        QTest::newRow("client's command code ignored")
            << bytes({IAC, SB, ComPort, 1, 0, 0, 0x25, 0x80, IAC, SE}) << QList<int>{}
            << QList<QByteArray>{} << 0;
        QTest::newRow("other option's subnegotiation ignored")
            << bytes({IAC, SB, TerminalType, 1, IAC, SE}) << QList<int>{} << QList<QByteArray>{}
            << 0;
        // A subnegotiation past the codec's length limit is counted as dropped, and parsing picks
        // up at the next IAC SB.
        QTest::newRow("too long: dropped, the next one read")
            << bytes({IAC, SB, ComPort, 100}) + QByteArray(100000, 'x') +
                   bytes({IAC, SE, IAC, SB, ComPort, 102, 7, IAC, SE})
            << QList<int>{2} << QList<QByteArray>{bytes({7})} << 1;
        // A command inside an unfinished subnegotiation ends it without counting it as dropped;
        // the command is handled and the next subnegotiation read.
        QTest::newRow("broken by a command: dropped, the command read")
            << bytes(
                   {IAC, SB, ComPort, 102, 8, IAC, DO, ComPort, IAC, SB, ComPort, 102, 7, IAC, SE})
            << QList<int>{2} << QList<QByteArray>{bytes({7})} << 0;
    }
    void replies()
    {
        QFETCH(QByteArray, server);
        QFETCH(QList<int>, commands);
        QFETCH(QList<QByteArray>, values);
        TelnetCodec codec;
        (void)codec.start();
        const TelnetCodec::Decoded d = codec.decode(server);
        QCOMPARE(d.data, QByteArray());
        QList<int> gotCommands;
        QList<QByteArray> gotValues;
        for (const ComPortReply &r : d.replies) {
            gotCommands << int(r.command);
            gotValues << r.value;
        }
        QCOMPARE(gotCommands, commands);
        QCOMPARE(gotValues, values);
        QTEST(codec.droppedSubnegotiations(), "dropped");
    }

    // baudRate() reads four bytes most significant first: 0x0001c200 is 115200; a value of another
    // length gives 0. byte() reads one byte as unsigned, so IAC is 255, and an empty value gives
    // -1.
    void replyValues()
    {
        QCOMPARE((ComPortReply{ComPortCommand::SetBaudRate, bytes({0, 1, 0xc2, 0})}.baudRate()),
                 115200u);
        QCOMPARE((ComPortReply{ComPortCommand::SetBaudRate, bytes({0x25, 0x80})}.baudRate()), 0u);
        QCOMPARE((ComPortReply{ComPortCommand::SetParity, bytes({IAC})}.byte()), 255);
        QCOMPARE((ComPortReply{ComPortCommand::SetParity, QByteArray()}.byte()), -1);
    }

    void commands_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        // A client command is IAC SB ComPort, the command code, the value and IAC SE; 9600 goes as
        // four big-endian bytes.
        QTest::newRow("9600 baud") << TelnetCodec::setBaudRate(9600)
                                   << bytes({IAC, SB, ComPort, 1, 0, 0, 0x25, 0x80, IAC, SE});
        // 0x00ff00ff splits into 0, ff, 0, ff, and each ff is doubled as IAC IAC.
        QTest::newRow("IAC in a baud rate doubled")
            << TelnetCodec::setBaudRate(0x00ff00ffu)
            << bytes({IAC, SB, ComPort, 1, 0, IAC, IAC, 0, IAC, IAC, IAC, SE});
        QTest::newRow("7 data bits")
            << TelnetCodec::setDataSize(7) << bytes({IAC, SB, ComPort, 2, 7, IAC, SE});
        QTest::newRow("even parity")
            << TelnetCodec::setParity(Parity::Even) << bytes({IAC, SB, ComPort, 3, 3, IAC, SE});
        QTest::newRow("1.5 stop bits") << TelnetCodec::setStopSize(StopSize::OneAndHalf)
                                       << bytes({IAC, SB, ComPort, 4, 3, IAC, SE});
        QTest::newRow("DTR on") << TelnetCodec::setControl(Control::DtrOn)
                                << bytes({IAC, SB, ComPort, 5, 8, IAC, SE});
        QTest::newRow("RTS off") << TelnetCodec::setControl(Control::RtsOff)
                                 << bytes({IAC, SB, ComPort, 5, 12, IAC, SE});
        QTest::newRow("purge both")
            << TelnetCodec::purgeData(Purge::Both) << bytes({IAC, SB, ComPort, 12, 3, IAC, SE});
    }
    void commands()
    {
        QFETCH(QByteArray, command);
        QTEST(command, "expected");
    }

    void encode_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("IAC doubled")
            << true << bytes({'a', IAC, IAC, 'b'}) << bytes({'a', IAC, IAC, IAC, IAC, 'b'});
        QTest::newRow("binary: CR as it is") << true << bytes({'a', 13}) << bytes({'a', 13});
        // In plain Telnet a CR not followed by LF gets a NUL, even a CR at the very end of the
        // data.
        QTest::newRow("plain Telnet: lone CR gets NUL, CR LF kept")
            << false << bytes({'a', 13, 'b', 13, 10, 13})
            << bytes({'a', 13, 0, 'b', 13, 10, 13, 0});
    }
    void encode()
    {
        QFETCH(bool, binary);
        QFETCH(QByteArray, data);
        TelnetCodec codec;
        (void)codec.start();
        (void)codec.decode(binary ? Agreed : bytes({IAC, DO, ComPort, IAC, DONT, Binary}));
        QTEST(codec.encode(data), "sent");
        // What the codec sends, the codec at the other end reads back.
        TelnetCodec far;
        (void)far.decode(binary ? bytes({IAC, WILL, Binary}) : QByteArray());
        QCOMPARE(far.decode(codec.encode(data)).data, data);
    }
};

QTEST_GUILESS_MAIN(TestTelnetCodec)
#include "tst_telnetcodec.moc"
