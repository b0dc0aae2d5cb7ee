#pragma once

// The simulated modem's end of a serial line: the master side of a pseudo-terminal whose
// slave device the tool opens as its serial port.
//
// The pseudo-terminal keeps its own descriptor of the slave open, so the tool may close and
// reopen its port as often as it likes: the master never sees a hang-up (on Linux a master
// whose slave nobody holds reads EIO and polls readable without end). close() drops both,
// which makes the device disappear and the tool's side hang up.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

class PseudoTerminal : public QObject
{
    Q_OBJECT

public:
    explicit PseudoTerminal(QObject *parent = nullptr);
    ~PseudoTerminal() override;

    // A fresh pair, the slave in raw mode at 9600 baud. false, with errorString(), on failure.
    bool open();
    void close();
    bool isOpen() const { return m_master >= 0; }

    // e.g. /dev/pts/3; empty while closed.
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    // The speed the tool set on its side; 9600 when closed or not a standard rate.
    int lineSpeed() const;

    // Hands bytes to the line now. A line with no reader loses what it cannot hold, as a
    // real one would; returns how many bytes the line took.
    qsizetype write(const QByteArray &bytes);

    // Off: nothing is read from the line, so what the tool writes backs up until the
    // system's buffers are full, as with a device that stopped taking data.
    void setReading(bool on);

signals:
    void received(const QByteArray &bytes);

private:
    void onReadable();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
};
