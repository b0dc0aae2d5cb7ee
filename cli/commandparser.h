#pragma once

// One sub-command's command line: QCommandLineParser with the options that every verb names
// the same way (-p port, -b speed, --json, --quiet), its own --help, and usage errors that
// say what is wrong before anything touches a port.

#include "console.h"
#include "linesettings.h"

#include <QCommandLineParser>
#include <QList>
#include <optional>

class CommandParser
{
public:
    // command: "read"; syntax: what follows the options in the usage line.
    CommandParser(const QString &command, const QString &description,
                  const QString &syntax = QString());

    void addPort();
    void addBaud();
    void addJson();
    void addQuiet();
    // An option whose value is named "port" names a port: an empty one is a usage error.
    void addOption(const QCommandLineOption &option);
    void addPositional(const QString &name, const QString &description,
                       const QString &syntax = QString());

    // Parses args (the words after the command). Returns an exit status when the command
    // should end now: 0 after --help, 2 after a usage error (already told); else nothing.
    std::optional<int> parse(const QStringList &args);

    // A usage error in the command's words, with the hint to --help; returns 2.
    int usageError(const QString &text) const;

    bool isSet(const QString &name) const { return m_parser.isSet(name); }
    QString value(const QString &name) const { return m_parser.value(name); }
    QStringList positional() const { return m_parser.positionalArguments(); }
    QString port() const;
    qint32 baud() const { return m_baud; }
    // A whole number of milliseconds, or a usage error (nothing when not given).
    std::optional<int> milliseconds(const QString &name, int fallback, bool *ok) const;
    Console console() const;

    QString helpText() const;

private:
    QString m_command;
    QString m_syntax;
    QCommandLineParser m_parser;
    QList<QStringList> m_portOptions; // each option's names
    bool m_hasBaud = false;
    qint32 m_baud = DefaultPcBaudRate;
};

// Why a port name meant for a serial device server (rfc2217://...) is not one; empty for a
// usable one and for every other name.
QString BadNetworkPort(const QString &port);
