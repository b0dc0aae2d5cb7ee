/*
 * Routes output for people and scripts. Standard output goes through WriteStandardOutput, which
 * keeps the first failure for StandardOutputFailure. Console's say and emitJson write to standard
 * output, while error, note and progress use standard error. Each message first clears a progress
 * line left on screen.
 */
#include "console.h"

#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
// Only the first failure is kept, for the rest of the run.
QString g_stdoutFailure;

void noteStdoutFailure(int error)
{
    if (g_stdoutFailure.isEmpty())
        g_stdoutFailure = error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                     : QStringLiteral("the write failed");
}

void put(FILE *to, const QString &text)
{
    if (to == stdout) {
        WriteStandardOutput(text.toLocal8Bit());
        return;
    }
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}
} // namespace

void WriteStandardOutput(const QByteArray &bytes)
{
    // errno is cleared so an old value is not reported. A failure that sets none gets generic
    // text.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0)
        noteStdoutFailure(errno);
}

QString StandardOutputFailure()
{
    errno = 0;
    // ferror also catches failures from earlier buffered writes.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        noteStdoutFailure(errno);
    return g_stdoutFailure;
}

void Console::say(const QString &text) const
{
    // Suppressed in JSON or quiet mode. Errors are shown in every mode.
    if (json || quiet)
        return;
    endProgress();
    put(stdout, text + QLatin1Char('\n'));
}

void Console::emitJson(const QJsonObject &object) const
{
    put(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
                    QLatin1Char('\n'));
}

void Console::error(const QString &text) const
{
    endProgress();
    put(stderr, QStringLiteral("zarnel: %1\n").arg(text));
}

void Console::note(const QString &text) const
{
    if (quiet)
        return;
    endProgress();
    put(stderr, text + QLatin1Char('\n'));
}

void Console::progress(const QString &text) const
{
    // The carriage return and clear-line codes are written only to a terminal, never into a file
    // or pipe.
    if (quiet || !stderrIsTerminal())
        return;
    // Carriage return, the text, and clear to the end of the line.
    put(stderr, QStringLiteral("\r%1\x1b[K").arg(text));
    // Remembered so the next message clears the progress line before printing.
    m_progressShown = true;
}

void Console::endProgress() const
{
    if (!m_progressShown)
        return;
    put(stderr, QStringLiteral("\r\x1b[K"));
    m_progressShown = false;
}

bool Console::stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}
