/*
 * Runs a set and an optional save on a ZarnelSession, then turns the SetOutcome into a result
 * word, an exit status, lines for people, a problem message and a JSON object. SetAndSave fills
 * the outcome, and every other function only reads it. Each reader decides whether the save's
 * status counts by the same test: a save was asked and the set came out Ok, since only then was
 * save() called.
 */
#include "setreport.h"

#include "commandhints.h"

#include "exitcodes.h"

#include <QJsonArray>

SetOutcome SetAndSave(ZarnelSession &session, const QList<zarnel::Assignment> &asked, bool save)
{
    SetOutcome o;
    o.asked = asked;
    o.saveAsked = save;
    o.result = session.set(asked);
    // A modem that did not take everything is not saved: a reset brings back what it had.
    if (save && o.result.outcome == ZarnelSession::Outcome::Ok) {
        // o.save stays default-constructed when no save is made, so readers must not consult it on
        // its own.
        o.save = session.save(false);
        o.saved = o.save.outcome == ZarnelSession::Outcome::Ok;
    }
    return o;
}

QString ResultWord(const SetOutcome &o)
{
    using Outcome = ZarnelSession::Outcome;
    // The save's outcome replaces the set's only when save() was actually called. A NotVerified
    // save means the modem refused it, and NoAnswer or BadReply means it was not confirmed.
    // Example: a set that is Ok with a save of NoAnswer gives "save not confirmed", while a set of
    // NoAnswer gives "no answer".
    const bool saving = o.saveAsked && o.result.outcome == Outcome::Ok;
    switch (saving ? o.save.outcome : o.result.outcome) {
    case Outcome::Ok:
        return QStringLiteral("verified");
    case Outcome::NotVerified:
        return saving ? QStringLiteral("save refused") : QStringLiteral("not verified");
    case Outcome::NoAnswer:
        return saving ? QStringLiteral("save not confirmed") : QStringLiteral("no answer");
    case Outcome::BadReply:
        return saving ? QStringLiteral("save not confirmed") : QStringLiteral("bad reply");
    case Outcome::PortError:
        return QStringLiteral("port error");
    case Outcome::Interrupted:
        return QStringLiteral("interrupted");
    }
    // Reached only for a value outside the listed outcomes.
    return QString();
}

int ExitStatus(const SetOutcome &o)
{
    // A failed set decides the status even when a save was asked. A verified set without a save
    // succeeds.
    if (o.result.outcome != ZarnelSession::Outcome::Ok)
        return exitcode::From(o.result.outcome);
    return o.saveAsked ? exitcode::From(o.save.outcome) : exitcode::Success;
}

QStringList SetLines(const ZarnelSession &session, const SetOutcome &o)
{
    using Outcome = ZarnelSession::Outcome;
    QStringList lines;
    const ZarnelSession::SetResult &r = o.result;
    // before decides whether anything could be written. after decides whether the per-setting
    // verdicts can claim anything.
    const bool read = r.before.outcome == Outcome::Ok;
    const bool readBack = r.after.outcome == Outcome::Ok;
    QString what;
    if (!read)
        what = QStringLiteral("the settings were not read, nothing written");
    else if (r.written.isEmpty())
        what = QStringLiteral("nothing to write, the modem has these settings");
    else
        what = QStringLiteral("wrote %1").arg(r.written.join(QStringLiteral(", ")));
    lines << QStringLiteral("%1 (%2) at %3 baud: %4")
                 .arg(session.portName(), session.device())
                 .arg(session.speed())
                 .arg(what);
    if (!read)
        return lines;
    // Without a read-back, what was asked for is shown, never as verified.
    const zarnel::Fields wanted = zarnel::Apply(r.before.fields, o.asked);
    QStringList seen;
    // A setting assigned more than once is listed once, at its first place. Its after value comes
    // from applying the whole list.
    for (const zarnel::Assignment &a : o.asked) {
        if (seen.contains(a.name))
            continue;
        seen << a.name;
        const QString before = zarnel::SettingWord(r.before.fields, a.name);
        const QString after = zarnel::SettingWord(readBack ? r.after.fields : wanted, a.name);
        bool mismatch = false;
        // A setting is NOT TAKEN when any mismatch carries its name. The verdicts depend only on
        // the read-back and the mismatch list, not on the overall outcome.
        for (const zarnel::Mismatch &m : r.mismatches)
            mismatch = mismatch || m.name == a.name;
        const QString verdict = !readBack  ? QStringLiteral("not read back")
                                : mismatch ? QStringLiteral("NOT TAKEN")
                                           : QStringLiteral("verified");
        // A field width of -10 pads the name on the right to ten characters, so the arrows line
        // up.
        lines << QStringLiteral("%1 %2 -> %3  %4").arg(a.name, -10).arg(before, after, verdict);
    }
    if (o.saved) {
        lines << QStringLiteral("saved: the modem has left configuration mode; remove the SET "
                                "wire and reset it");
        // The raw baud fields are compared. When they differ, the new baud and format from the
        // read-back are told, since the line speed changes after the reset.
        if (r.before.fields.bd != r.after.fields.bd)
            lines << QStringLiteral("after its reset the modem's line runs at %1 baud, %2")
                         .arg(zarnel::SettingWord(r.after.fields, QStringLiteral("baud")),
                              zarnel::SettingWord(r.after.fields, QStringLiteral("format")));
    } else if (o.saveAsked && r.outcome == Outcome::Ok) {
        // A save asked for but not made after a good set gets its reason from the result word.
        lines << QStringLiteral("not saved: %1").arg(ResultWord(o));
    }
    return lines;
}

QString SetProblem(const SetOutcome &o)
{
    if (o.result.outcome != ZarnelSession::Outcome::Ok) {
        // A failed set's message carries the command hints. A setting that was not taken also says
        // that nothing was saved.
        QString text = WithCommandHints(o.result.message, o.result.hint);
        if (o.result.outcome == ZarnelSession::Outcome::NotVerified)
            text += QStringLiteral(". Nothing was saved%1: a reset brings back the saved settings.")
                        .arg(o.saveAsked ? QString() : QStringLiteral(" (no --save)"));
        return text;
    }
    if (o.saveAsked && !o.saved)
        return QStringLiteral("%1 (the settings had verified)").arg(WithCommandHints(o.save));
    return QString();
}

QJsonObject SetJson(const ZarnelSession &session, const SetOutcome &o)
{
    const ZarnelSession::SetResult &r = o.result;
    QJsonObject j;
    j.insert(QStringLiteral("port"), session.portName());
    j.insert(QStringLiteral("device"), session.device());
    j.insert(QStringLiteral("speed"), session.speed());
    j.insert(QStringLiteral("result"), ResultWord(o));
    // written and mismatches are always present. before and after appear only when their reads
    // succeeded, so a script can tell a failed read from empty settings. A mismatch's wanted value
    // is given under "sent".
    j.insert(QStringLiteral("written"), QJsonArray::fromStringList(r.written));
    if (r.before.outcome == ZarnelSession::Outcome::Ok)
        j.insert(QStringLiteral("before"), zarnel::SettingsJson(r.before.fields));
    if (r.after.outcome == ZarnelSession::Outcome::Ok)
        j.insert(QStringLiteral("after"), zarnel::SettingsJson(r.after.fields));
    QJsonArray mismatches;
    for (const zarnel::Mismatch &m : r.mismatches) {
        mismatches.append(QJsonObject{{QStringLiteral("name"), m.name},
                                      {QStringLiteral("sent"), m.wanted},
                                      {QStringLiteral("read"), m.read}});
    }
    j.insert(QStringLiteral("mismatches"), mismatches);
    j.insert(QStringLiteral("saved"), o.saved);
    const QString problem = SetProblem(o);
    // error appears only when SetProblem found something.
    if (!problem.isEmpty())
        j.insert(QStringLiteral("error"), problem);
    return j;
}
