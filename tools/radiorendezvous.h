#pragma once

// The air between simulated Zarnels in different processes (zarnel-sim --peer NAME).
//
// All instances started with the same NAME by one user share one air. The first one takes
// the lock radio-NAME.lock in CommLinkFolder() and listens on the local socket radio-NAME
// beside it; the others connect to it, and it relays every frame to everybody else. When
// the listening instance ends, the next one to notice takes its place (retry every 500 ms).
//
// A frame is CH, PN, BD, payload length (two bytes, high first), then the payload.

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

class QLocalServer;
class QLocalSocket;
class SimulatedZarnel;

class RadioRendezvous : public QObject
{
    Q_OBJECT

public:
    RadioRendezvous(const QString &name, SimulatedZarnel &modem, QObject *parent = nullptr);
    ~RadioRendezvous() override;

    // Puts the modem on air. false, with error, for a bad name or no runtime folder.
    bool start(QString *error);

signals:
    // What happened on the air, for people.
    void event(const QString &text);

private:
    void takeRole();
    void onNewConnection();
    void attach(QLocalSocket *socket);
    void onSocketData(QLocalSocket *socket);
    void onSocketGone(QLocalSocket *socket);
    void transmit(int ch, int pn, int bd, const QByteArray &bytes);

    QString m_name;
    QString m_socketPath;
    SimulatedZarnel &m_modem;
    QLockFile *m_lock = nullptr;
    QLocalServer *m_server = nullptr;
    QList<QLocalSocket *> m_links;
    QTimer m_retry;
};
