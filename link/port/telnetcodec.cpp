/*
 * Implements the client side of Telnet option negotiation and of COM-PORT as a byte-driven state
 * machine with no I/O. decode walks the server's bytes once and carries m_state, m_verb and any
 * partial subnegotiation across calls, so a command split between two reads still decodes. Each
 * call returns the unescaped data, the answers that negotiate produced and the replies that
 * endSubnegotiation gathered. start marks each offer as asked; negotiate clears that flag when the
 * answer arrives. encode depends on the BINARY state that decode has negotiated so far.
 */
#include "telnetcodec.h"

#include <utility>

using namespace telnet;

namespace {
constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;
constexpr unsigned char NUL = 0;
} // namespace

quint32 ComPortReply::baudRate() const
{
    // Big-endian: the bytes 00 00 25 80 give 9600.
    if (value.size() != 4)
        return 0;
    quint32 baud = 0;
    for (const char c : value)
        baud = (baud << 8) | quint32(static_cast<unsigned char>(c));
    return baud;
}

int ComPortReply::byte() const
{
    return value.size() == 1 ? int(static_cast<unsigned char>(value.at(0))) : -1;
}

// Maps an option to its slot in m_local and m_remote. An unknown option gives -1, which negotiate
// answers with a refusal.
int TelnetCodec::indexOf(unsigned char option)
{
    switch (option) {
    case Binary:
        return 0;
    case SuppressGoAhead:
        return 1;
    case ComPort:
        return ComPortIndex;
    default:
        return -1;
    }
}

void TelnetCodec::append(QByteArray &to, unsigned char a, unsigned char b, unsigned char c)
{
    to.append(char(a));
    to.append(char(b));
    to.append(char(c));
}

QByteArray TelnetCodec::start()
{
    QByteArray out;
    // Only options that are neither enabled nor already asked are sent, so a second call adds
    // nothing for them. A first call returns IAC WILL for 0, 3 and 44, then IAC DO for 0 and 3: 15
    // bytes.
    for (const unsigned char option : {Binary, SuppressGoAhead, ComPort}) {
        Option &local = m_local[indexOf(option)];
        if (!local.enabled && !local.asked) {
            local.asked = true;
            append(out, IAC, WILL, option);
        }
    }
    // COM-PORT is offered by the client but never requested from the server.
    for (const unsigned char option : {Binary, SuppressGoAhead}) {
        Option &remote = m_remote[indexOf(option)];
        if (!remote.enabled && !remote.asked) {
            remote.asked = true;
            append(out, IAC, DO, option);
        }
    }
    return out;
}

void TelnetCodec::negotiate(unsigned char verb, unsigned char option, QByteArray &answer)
{
    const int i = indexOf(option);
    // The server's COM-PORT is no use to a client: only ours is.
    const bool remoteKnown = i >= 0 && i != ComPortIndex;
    switch (verb) {
    case DO:
        // Unknown options get WONT. A DO that answers our own WILL needs no reply; a fresh DO gets
        // WILL. A DO for an option already enabled gets no reply, which keeps the two ends from
        // echoing each other.
        if (i < 0) {
            append(answer, IAC, WONT, option);
        } else if (!m_local[i].enabled) {
            m_local[i].enabled = true;
            if (!m_local[i].asked)
                append(answer, IAC, WILL, option);
        }
        if (i >= 0)
            m_local[i].asked = false;
        break;
    case DONT:
        // Set on any DONT COM-PORT and never cleared, not even by a later DO.
        if (i == ComPortIndex)
            m_comPortRefused = true;
        // WONT is sent only to turn off an enabled option we did not ask for. A DONT that answers
        // our pending WILL is itself the refusal, and a DONT for an option that was already off
        // gets no reply.
        if (i >= 0 && (m_local[i].enabled || m_local[i].asked)) {
            if (m_local[i].enabled && !m_local[i].asked)
                append(answer, IAC, WONT, option);
            m_local[i] = Option();
        }
        break;
    case WILL:
        // Mirrors DO on the server's side: DONT for unknown options and COM-PORT, and DO only when
        // the server enables an option that we did not ask for.
        if (!remoteKnown) {
            append(answer, IAC, DONT, option);
        } else if (!m_remote[i].enabled) {
            m_remote[i].enabled = true;
            if (!m_remote[i].asked)
                append(answer, IAC, DO, option);
        }
        if (remoteKnown)
            m_remote[i].asked = false;
        break;
    case WONT:
        // Mirrors DONT: DONT is sent back only when an enabled option that we did not ask for is
        // turned off.
        if (remoteKnown && (m_remote[i].enabled || m_remote[i].asked)) {
            if (m_remote[i].enabled && !m_remote[i].asked)
                append(answer, IAC, DONT, option);
            m_remote[i] = Option();
        }
        break;
    default:
        break;
    }
}

void TelnetCodec::endSubnegotiation(Decoded &out)
{
    // The flag and the buffer are both reset before any return, so the next subnegotiation starts
    // empty.
    const bool tooLong = m_subTooLong;
    m_subTooLong = false;
    const QByteArray sub = std::exchange(m_sub, QByteArray());
    if (tooLong) {
        ++m_dropped;
        return;
    }
    // IAC SB COM-PORT code value... IAC SE; a code below the offset is a client's command,
    // which a server does not send.
    if (sub.size() < 2 || static_cast<unsigned char>(sub.at(0)) != ComPort)
        return;
    const auto code = static_cast<unsigned char>(sub.at(1));
    if (code < ServerOffset)
        return;
    ComPortReply reply;
    // A reply code of 101 becomes SetBaudRate. A code with no enumerator is still stored as its
    // number minus 100.
    reply.command = ComPortCommand(code - ServerOffset);
    reply.value = sub.mid(2);
    out.replies << reply;
}

TelnetCodec::Decoded TelnetCodec::decode(const QByteArray &bytes)
{
    Decoded out;
    out.data.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        switch (m_state) {
        // After a CR in non-binary mode, a NUL is swallowed and anything else is handled as
        // ordinary data: "CR NUL" gives CR, and "CR LF" gives CR LF.
        case State::Cr:
            // Plain Telnet sends a lone CR as CR NUL.
            m_state = State::Data;
            if (c == NUL)
                break;
            [[fallthrough]];
        case State::Data:
            if (c == IAC) {
                m_state = State::Iac;
            } else {
                out.data.append(char(c));
                // The server's BINARY state governs this direction, since the bytes come from the
                // server.
                if (c == CR && !m_remote[indexOf(Binary)].enabled)
                    m_state = State::Cr;
            }
            break;
        case State::Iac:
            // Returning to Data first means that any other command byte simply ends the IAC
            // sequence.
            m_state = State::Data;
            if (c == IAC) {
                out.data.append(char(c));
            } else if (c == SB) {
                m_sub.clear();
                m_subTooLong = false;
                m_state = State::Sub;
            } else if (c >= WILL && c <= DONT) {
                m_verb = c;
                m_state = State::Verb;
            }
            // Any other command (NOP, GA, AYT, ...) carries nothing for the line.
            break;
        case State::Verb:
            negotiate(m_verb, c, out.answer);
            m_state = State::Data;
            break;
        case State::Sub:
            if (c == IAC) {
                m_state = State::SubIac;
            } else if (m_sub.size() < MaxSubnegotiation) {
                m_sub.append(char(c));
            } else {
                m_subTooLong = true;
            }
            break;
        case State::SubIac:
            if (c == SE) {
                endSubnegotiation(out);
                m_state = State::Data;
            } else if (c == IAC) {
                if (m_sub.size() < MaxSubnegotiation)
                    m_sub.append(char(c));
                else
                    m_subTooLong = true;
                m_state = State::Sub;
            } else {
                // A broken subnegotiation: what was gathered is dropped, and the command
                // after IAC is read as one.
                m_sub.clear();
                m_subTooLong = false;
                m_state = State::Iac;
                // Steps back so that the byte after IAC is read again in the Iac state. For
                // example, in IAC SB 44 1 IAC WILL 3, the WILL 3 is negotiated.
                --i;
            }
            break;
        }
    }
    return out;
}

QByteArray TelnetCodec::encode(const QByteArray &data) const
{
    // Our own BINARY state governs what we send.
    const bool binary = m_local[indexOf(Binary)].enabled;
    QByteArray out;
    // The reserve allows one extra byte per eight; a text with more escapes still works, because
    // QByteArray grows as it is appended to.
    out.reserve(data.size() + data.size() / 8 + 1);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data.at(i));
        out.append(char(c));
        if (c == IAC)
            out.append(char(IAC));
        else if (c == CR && !binary && (i + 1 >= data.size() || data.at(i + 1) != char(LF)))
            out.append(char(NUL));
    }
    return out;
}

QByteArray TelnetCodec::comPortCommand(ComPortCommand command, const QByteArray &value)
{
    QByteArray out;
    // Value bytes equal to IAC are doubled so that they cannot end the subnegotiation. The command
    // byte is not escaped.
    append(out, IAC, SB, ComPort);
    out.append(char(command));
    for (const char c : value) {
        out.append(c);
        if (static_cast<unsigned char>(c) == IAC)
            out.append(char(IAC));
    }
    out.append(char(IAC));
    out.append(char(SE));
    return out;
}

QByteArray TelnetCodec::setBaudRate(quint32 baud)
{
    // Big-endian, the mirror of ComPortReply::baudRate: 9600 becomes 00 00 25 80.
    QByteArray value(4, 0);
    for (int i = 0; i < 4; ++i)
        value[i] = char((baud >> (8 * (3 - i))) & 0xff);
    return comPortCommand(ComPortCommand::SetBaudRate, value);
}

QByteArray TelnetCodec::setDataSize(int bits)
{
    // bits is cast to one char, so values outside a byte lose their high bits.
    return comPortCommand(ComPortCommand::SetDataSize, QByteArray(1, char(bits)));
}

QByteArray TelnetCodec::setParity(Parity parity)
{
    return comPortCommand(ComPortCommand::SetParity, QByteArray(1, char(parity)));
}

QByteArray TelnetCodec::setStopSize(StopSize size)
{
    return comPortCommand(ComPortCommand::SetStopSize, QByteArray(1, char(size)));
}

QByteArray TelnetCodec::setControl(Control control)
{
    return comPortCommand(ComPortCommand::SetControl, QByteArray(1, char(control)));
}

QByteArray TelnetCodec::purgeData(Purge what)
{
    return comPortCommand(ComPortCommand::PurgeData, QByteArray(1, char(what)));
}
