/*
 * Declares SerialLine, whose Line overrides answer from its MSComm member and from the fields that
 * open and the lost handler fill in.
 */
#pragma once

// SerialLine: a Line over a serial port (MSComm), opened by port number or device path.

#include "line.h"
#include "mscomm.h"

class SerialLine : public Line
{
    Q_OBJECT

public:
    explicit SerialLine(QObject *parent = nullptr);

    bool open(const QString &name, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_port.portOpen(); }
    QString portName() const override { return m_name; }
    QString device() const override { return m_port.device(); }
    qint32 speed() const override { return m_settings.baudRate; }
    QString errorString() const override { return m_error; }
    OpenError openError() const override { return m_openError; }
    bool nameMoved() const override;

    bool write(const QByteArray &bytes) override;
    QByteArray take() override;
    QString endedMessage() const override;

private:
    MSComm m_port;
    // The name as ResolvePort returned it; endedMessage shows it.
    QString m_name;
    // Only baudRate is read back here, through speed.
    LineSettings m_settings;
    // Text of the last failed open or write; each of them clears it first.
    QString m_error;
    OpenError m_openError = OpenError::None;
    // Non-empty only after MSComm reported the port lost; open clears it.
    QString m_lost;
};
