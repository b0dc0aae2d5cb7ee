#pragma once

// Lines typed on standard input, delivered by the event loop. At end of input (or with no
// usable standard input) it stops listening and the program goes on.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

class StdinLines : public QObject
{
    Q_OBJECT

public:
    explicit StdinLines(QObject *parent = nullptr);

signals:
    void lineRead(const QString &line);
    void finished();

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
};
