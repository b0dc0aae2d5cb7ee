#pragma once

// The outcome of setting a modem, for people and for scripts: set, apply and the production
// line all report it the same way.

#include "zarnelsession.h"

#include <QJsonObject>
#include <QStringList>

struct SetOutcome
{
    ZarnelSession::SetResult result;
    QList<zarnel::Assignment> asked;
    bool saveAsked = false;
    bool saved = false;
    ZarnelSession::Status save; // when saveAsked and the settings verified
};

// Sets, verifies and, when asked and verified, saves.
SetOutcome SetAndSave(ZarnelSession &session, const QList<zarnel::Assignment> &asked, bool save);

// "verified" (and saved, when asked), "not verified", "no answer", "bad reply", "port
// error", "interrupted"; for a save that failed after the settings verified, "save refused"
// (ERR) or "save not confirmed" (no answer, or another one).
QString ResultWord(const SetOutcome &o);
int ExitStatus(const SetOutcome &o);

// Lines for people: what was written and, per setting asked, before -> after.
QStringList SetLines(const ZarnelSession &session, const SetOutcome &o);
// What went wrong, with what to do; empty when all went well.
QString SetProblem(const SetOutcome &o);
// {"port", "device", "speed", "result", "written", "before", "after", "mismatches", "saved"}.
QJsonObject SetJson(const ZarnelSession &session, const SetOutcome &o);
