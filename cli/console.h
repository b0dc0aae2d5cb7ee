#pragma once

// Where zarnel's words go: results on standard output (for people, or JSON for scripts,
// never both), diagnostics and progress on standard error, progress only on a terminal.

#include <QJsonObject>
#include <QString>

class Console
{
public:
    bool json = false;
    bool quiet = false;

    // A result line for people; nothing under --json or --quiet.
    void say(const QString &text) const;
    // One JSON object on one line.
    void emitJson(const QJsonObject &object) const;
    // Always shown, on standard error, prefixed "zarnel: ".
    void error(const QString &text) const;
    // A note for people on standard error (hints, "next modem"); not under --quiet.
    void note(const QString &text) const;
    // Replaces the one-line progress display; nothing unless standard error is a terminal.
    void progress(const QString &text) const;
    void endProgress() const;

    static bool stderrIsTerminal();

private:
    mutable bool m_progressShown = false;
};

// Every write to standard output goes through here, so that a failed one is not lost: a
// full disk under `read --json > profile.json` must not pass for success.
void WriteStandardOutput(const QByteArray &bytes);
// Flushes standard output; the system's reason for its first failed write or flush, or
// empty when all went out.
QString StandardOutputFailure();
