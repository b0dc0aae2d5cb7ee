#pragma once

// The Zarnel's configuration command set: pure functions, no port access.
// Text on the line is one character per byte (Latin-1).

#include <QChar>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace zarnel {

// The fixed commands: status query and save-and-exit.
QString StatusQuery();     // "L" CR
QString SaveExitCommand(); // "Q" CR

// The four field labels, as sent and as found in the status reply.
inline constexpr char LabelFM[] = "FM=";
inline constexpr char LabelBD[] = "BD=";
inline constexpr char LabelCH[] = "CH=";
inline constexpr char LabelPN[] = "PN=";

inline constexpr int ProbeAnswerLength = 24;
inline constexpr int MinCompleteReplyLength = 10;

// The module's line rates by baud index (the BD field's low three bits): 600 doubled up to
// 38400, then 57600.
inline constexpr std::array<qint32, 8> ModuleBaudRates = {600,  1200,  2400,  4800,
                                                          9600, 19200, 38400, 57600};

// The words of the setting lists, in list order: an item's index is its encoded value.
inline constexpr std::array<const char *, 2> DuplexItems = {"Full-Duplex", "Half-Duplex"};
inline constexpr std::array<const char *, 2> ModeItems = {"Slave", "Master"};
inline constexpr std::array<const char *, 2> InterfaceItems = {"RS-232", "RS-485"};
inline constexpr std::array<const char *, 2> SyncItems = {"ASync", "Sync"};
inline constexpr std::array<const char *, 2> DataFormatItems = {"N,8,1", "E,8,1"};

// The PC-side rates the tool offers, slowest first.
inline constexpr std::array<qint32, 7> PcBaudRates = {2400,  4800,  9600,  19200,
                                                      38400, 57600, 115200};

// Time on the line for a number of characters at a rate, 10 bits each (start bit, 8 data
// bits, stop bit), in whole milliseconds rounded up.
int LineTimeMs(int characters, qint32 baudRate);

// How long a status read waits for a complete reply: a second for the modem to start
// answering, plus three times the line time of its 24 characters at the PC-side rate, so
// that a slow line still fits with room to spare. 1075 ms at 9600 baud.
int StatusReplyWaitMs(qint32 baudRate);

// Label, upper-case hex digit of value, CR. No command for an unknown label or a value
// outside 0..15, so nothing wrong ever reaches the line.
std::optional<QString> BuildSetCommand(const QString &label, int value);

// Each bit 0 or 1; anything else builds no value.
std::optional<qint16> EncodeFM(int duplex, int mode, int interface, int sync);
// Baud index 0..7, format index 0 or 1.
std::optional<qint16> EncodeBD(int baudIndex, int formatIndex);

bool IsProbeAnswer(const QString &text);
bool IsReplyComplete(const QString &text);

// The character right after the first case-insensitive occurrence of label; nothing when
// the label is missing or ends the text.
std::optional<QChar> ExtractStatusField(const QString &reply, const QString &label);

// The upper-case hexadecimal digit of value's low four bits.
QChar HexDigit(int value);

// 0..15 for '0'..'9', 'A'..'F' (either case); nothing for any other character.
std::optional<qint16> HexDigitValue(QChar c);

// A character that the line cannot carry: beyond code 255, as the line has one byte per
// character.
struct UnsendableCharacter
{
    qsizetype position = 0; // counted in characters from 1
    char32_t code = 0;
    QString text() const { return QString::fromUcs4(&code, 1); }
    QString codeText() const; // "20AC", as after "U+"
};
// The first character of text beyond code 255; nothing when every character can be sent.
std::optional<UnsendableCharacter> FirstUnsendable(const QString &text);

struct FMBits
{
    qint16 duplex = 0;    // 0 "Full-Duplex", 1 "Half-Duplex"
    qint16 mode = 0;      // 0 "Slave", 1 "Master"
    qint16 interface = 0; // 0 "RS-232", 1 "RS-485"
    qint16 sync = 0;      // 0 "ASync", 1 "Sync"
    bool operator==(const FMBits &o) const
    {
        return duplex == o.duplex && mode == o.mode && interface == o.interface && sync == o.sync;
    }
};

struct BDIndexes
{
    qint16 formatIndex = 0; // 0 "N,8,1", 1 "E,8,1"
    qint16 baudIndex = 0;   // 0..7: 600 .. 38400, 57600
    bool operator==(const BDIndexes &o) const
    {
        return formatIndex == o.formatIndex && baudIndex == o.baudIndex;
    }
};

// Values outside 0..15 decode to nothing.
std::optional<FMBits> DecodeFM(int value);
std::optional<BDIndexes> DecodeBD(int value);

// One field of a status reply: its value, or why there is none.
struct StatusField
{
    QString label;               // "FM=" ...
    QString text;                // the character after the label; empty when there is none
    std::optional<qint16> value; // 0..15 when read
    QString problem;             // empty when read, else what is wrong
};

struct StatusFields
{
    StatusField fm, bd, ch, pn;
    bool allRead() const { return fm.value && bd.value && ch.value && pn.value; }
    // One line per field that could not be read, e.g. `BD=: label missing`.
    QStringList problems() const;
};

// Reads the four fields of a status reply, each on its own; a bad field spoils no other.
StatusFields ReadStatusFields(const QString &reply);

} // namespace zarnel
