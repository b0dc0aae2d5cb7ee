#pragma once

// TelnetCodec: the client's half of a Telnet connection to a serial device server that
// carries line settings (the COM-PORT option of RFC 2217). Pure: bytes in, bytes out, no
// socket. What the server sends is untrusted; every buffer here has a bound.
//
// Options: BINARY and SUPPRESS-GO-AHEAD both ways, COM-PORT from our side; every other
// option either side offers is refused (DONT/WONT), and a request is answered only when it
// changes the option's state, so two ends never loop.

#include <QByteArray>
#include <QList>

namespace telnet {
inline constexpr unsigned char IAC = 255;
inline constexpr unsigned char DONT = 254;
inline constexpr unsigned char DO = 253;
inline constexpr unsigned char WONT = 252;
inline constexpr unsigned char WILL = 251;
inline constexpr unsigned char SB = 250;
inline constexpr unsigned char SE = 240;

inline constexpr unsigned char Binary = 0;
inline constexpr unsigned char SuppressGoAhead = 3;
inline constexpr unsigned char ComPort = 44;

// The client's COM-PORT commands; the server answers each with the code + ServerOffset.
enum class ComPortCommand : unsigned char {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    PurgeData = 12,
};
inline constexpr unsigned char ServerOffset = 100;

// Values of SET-PARITY, SET-STOPSIZE, SET-CONTROL and PURGE-DATA.
enum class Parity : unsigned char { None = 1, Odd = 2, Even = 3, Mark = 4, Space = 5 };
enum class StopSize : unsigned char { One = 1, Two = 2, OneAndHalf = 3 };
enum class Control : unsigned char { DtrOn = 8, DtrOff = 9, RtsOn = 11, RtsOff = 12 };
enum class Purge : unsigned char { Receive = 1, Transmit = 2, Both = 3 };

// A subnegotiation longer than this is not one the client reads: it is dropped whole.
inline constexpr int MaxSubnegotiation = 64;
} // namespace telnet

// One COM-PORT reply of the server: the client's command it answers, and its value bytes.
struct ComPortReply
{
    telnet::ComPortCommand command = telnet::ComPortCommand::Signature;
    QByteArray value;

    // SET-BAUDRATE's four bytes, most significant first; 0 when the value is not four bytes.
    quint32 baudRate() const;
    // A one-byte value; -1 when it is not one byte.
    int byte() const;
};

class TelnetCodec
{
public:
    // What a piece of the server's bytes held.
    struct Decoded
    {
        QByteArray data;             // the line's bytes, unescaped
        QByteArray answer;           // to send back to the server, as it is
        QList<ComPortReply> replies; // COM-PORT replies, in order
    };

    // What the client sends first: its offers and requests.
    QByteArray start();
    Decoded decode(const QByteArray &bytes);
    // The line's bytes as they go on the connection: IAC doubled (and, until the server
    // takes BINARY from us, a CR followed by NUL as plain Telnet wants it).
    QByteArray encode(const QByteArray &data) const;

    // The server took COM-PORT from us (DO), or refused it (DONT).
    bool comPortAccepted() const { return m_local[ComPortIndex].enabled; }
    bool comPortRefused() const { return m_comPortRefused; }

    // Subnegotiations dropped for their length.
    int droppedSubnegotiations() const { return m_dropped; }

    // The client's COM-PORT commands, ready to send.
    static QByteArray setBaudRate(quint32 baud);
    static QByteArray setDataSize(int bits);
    static QByteArray setParity(telnet::Parity parity);
    static QByteArray setStopSize(telnet::StopSize size);
    static QByteArray setControl(telnet::Control control);
    static QByteArray purgeData(telnet::Purge what);
    static QByteArray comPortCommand(telnet::ComPortCommand command, const QByteArray &value);

private:
    enum class State { Data, Iac, Verb, Sub, SubIac, Cr };
    struct Option
    {
        bool enabled = false;
        bool asked = false; // we asked for it, and wait for the answer
    };
    static constexpr int ComPortIndex = 2;
    static int indexOf(unsigned char option);

    void negotiate(unsigned char verb, unsigned char option, QByteArray &answer);
    void endSubnegotiation(Decoded &out);
    static void append(QByteArray &to, unsigned char a, unsigned char b, unsigned char c);

    // BINARY, SUPPRESS-GO-AHEAD, COM-PORT: ours (WILL/WONT) and the server's (DO/DONT).
    Option m_local[3];
    Option m_remote[3];
    bool m_comPortRefused = false;
    State m_state = State::Data;
    unsigned char m_verb = 0;
    QByteArray m_sub;
    bool m_subTooLong = false;
    int m_dropped = 0;
};
