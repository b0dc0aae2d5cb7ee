#pragma once

// The eight settings of a Zarnel by name, in the words of the window's setting lists, over
// the four fields FM, BD, CH and PN that travel on the line.
//
// Names: interface, mode, duplex, sync, baud, format, channel, pn; or a field's label for
// its raw digit (FM=9). Names and values are case-insensitive; a value may also leave out
// its dash (rs485), and a two-word item may be given by its first word (full, half).

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zarnel {

// The four fields of a status reply, 0..15 each.
struct Fields
{
    qint16 fm = 0;
    qint16 bd = 0;
    qint16 ch = 0;
    qint16 pn = 0;
    bool operator==(const Fields &o) const
    {
        return fm == o.fm && bd == o.bd && ch == o.ch && pn == o.pn;
    }
    bool operator!=(const Fields &o) const { return !(*this == o); }
};

// One setting: its name and the value it is given, as an index into its list (or a raw
// field's value).
struct Assignment
{
    QString name; // canonical: "channel", or "FM" for a raw field
    int value = 0;
};

struct AssignmentResult
{
    std::optional<Assignment> assignment;
    QString error; // what is wrong and what would be accepted
};

// "NAME=VALUE".
AssignmentResult ParseAssignment(const QString &text);
// A name and its value apart, as a profile holds them.
AssignmentResult ParseAssignment(const QString &name, const QString &value);

// What makes a list of assignments ambiguous: a setting given twice, or a raw field given
// with a setting that lives in it (CH with channel, FM with interface ...), as the order
// would decide silently. Empty when there is nothing of the kind.
QString DuplicateSetting(const QList<Assignment> &assignments);

// The fields after applying the assignments in order (a later one wins).
Fields Apply(const Fields &fields, const QList<Assignment> &assignments);

// The setting names in list order, and one setting's value in the window's words.
QStringList SettingNames();
// Every setting with its values as a person may type them, in list order, for help texts:
// "interface=RS-232|RS-485, mode=slave|master, duplex=full|half, ..., channel=0..F, pn=0..F".
QString SettingsSyntax();
QString SettingWord(const Fields &fields, const QString &name);
// One setting's value as an index into its list (or a raw field's value); -1 for no such
// name.
int SettingIndex(const Fields &fields, const QString &name);
// The label of the field a setting or raw field lives in ("CH=" for channel and for CH).
QString SettingLabel(const QString &name);

// A setting (or raw field) whose value differs between what was asked and what was read.
struct Mismatch
{
    QString name;
    QString wanted; // in the window's words
    QString read;
};
QList<Mismatch> Compare(const QList<Assignment> &asked, const Fields &wanted, const Fields &read);

// The field labels ("FM=" ...) whose value differs, in the order FM, BD, CH, PN.
QStringList ChangedLabels(const Fields &before, const Fields &after);
qint16 FieldValue(const Fields &fields, const QString &label);

// The settings as a profile: {"interface": "RS-232", ..., "channel": "0", "pn": "0"}.
QJsonObject SettingsJson(const Fields &fields);
// The raw fields: {"FM": "9", "BD": "4", "CH": "0", "PN": "0"}.
QJsonObject FieldsJson(const Fields &fields);
// What `zarnel read --json` writes, a profile for apply: {"port", "device", "speed",
// "settings", "fields", "raw"}, the status as read on that port at that speed.
QJsonObject ProfileJson(const QString &port, const QString &device, qint32 speed,
                        const Fields &fields, const QString &raw);

struct ProfileResult
{
    QList<Assignment> assignments;
    QString error; // set when the profile is refused; then assignments is empty
};

// A profile as `zarnel read --json` writes it (defined in zarnelprofile.cpp). Its
// "settings" object is applied. "fields" must agree with "settings" (read writes them so;
// a profile whose two disagree was edited by hand, and which one is meant is unknown).
// "port", "device", "speed" and "raw" record where it was read: their types are checked,
// their values are not used. Refused, whole: any other key, a key given twice, a setting or
// value that does not exist, a setting given twice or with its raw field.
ProfileResult ParseProfile(const QByteArray &json);

} // namespace zarnel
