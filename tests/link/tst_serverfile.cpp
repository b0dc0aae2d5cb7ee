// COMn entries that are files naming a serial device server: which are used, and why the
// others are refused, in a folder of the runtime kind and of the pin kind.
#include "commlinks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestServerFile : public QObject
{
    Q_OBJECT

private slots:
    void comFileNamesAServer_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The setup column chooses how the COM5 entry and its folder are prepared before reading.
        QTest::addColumn<QString>("setup");   // "", "folder 0777", "file 0664", "link"
        QTest::addColumn<QString>("url");     // the port's device when it is used
        QTest::addColumn<QString>("refusal"); // part of the refusal when it is not

        const QByteArray good("rfc2217://127.0.0.1:4001\n");
        QTest::newRow("one line") << good << ""
                                  << "rfc2217://127.0.0.1:4001"
                                  << "";
        QTest::newRow("no line end, IPv6") << QByteArray("rfc2217://[::1]:7000") << ""
                                           << "rfc2217://[::1]:7000"
                                           << "";
        QTest::newRow("CR LF") << QByteArray("rfc2217://host-a:1\r\n") << ""
                               << "rfc2217://host-a:1"
                               << "";
        QTest::newRow("folder writable by others") << good << "folder 0777"
                                                   << ""
                                                   << "is writable by other users";
        QTest::newRow("file writable by others") << good << "file 0666"
                                                 << ""
                                                 << "is writable by other users";
        // A symbolic link to a valid file is refused, even though the text it leads to is good.
        QTest::newRow("a link to such a file") << good << "link"
                                               << ""
                                               << "must be the file itself";
        QTest::newRow("no port") << QByteArray("rfc2217://10.0.4.7\n") << ""
                                 << ""
                                 << "no port";
        QTest::newRow("port out of range") << QByteArray("rfc2217://10.0.4.7:65536\n") << ""
                                           << ""
                                           << "1 to 65535";
        QTest::newRow("a device path") << QByteArray("/dev/ttyUSB0\n") << ""
                                       << ""
                                       << "nor a file holding one line";
        // A leading blank is not trimmed here, so the whole file no longer counts as a single
        // server name.
        QTest::newRow("blank before") << QByteArray(" rfc2217://10.0.4.7:4001\n") << ""
                                      << ""
                                      << "nor a file holding one line";
        QTest::newRow("empty") << QByteArray() << ""
                               << ""
                               << "nor a file holding one line";
        QTest::newRow("two lines")
            << QByteArray("rfc2217://10.0.4.7:4001\nrfc2217://10.0.4.8:4001\n") << ""
            << ""
            << "more than one line";
        // With ";reboot" appended, the text after the colon is no longer a port number.
        QTest::newRow("a shell command after it")
            << QByteArray("rfc2217://10.0.4.7:4001;reboot\n") << ""
            << ""
            << "port is not";
        // A 400-character host makes the line exceed the allowed length.
        QTest::newRow("too long") << QByteArray("rfc2217://" + QByteArray(400, 'a') + ":4001\n")
                                  << ""
                                  << ""
                                  << "longer than";
    }
    void comFileNamesAServer()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, setup);
        QFETCH(QString, url);
        QFETCH(QString, refusal);

        // Every row is checked for both folder kinds, each in a fresh temporary folder, so one
        // kind's files cannot affect the other.
        for (const CommLink::Kind kind : {CommLink::Runtime, CommLink::Pin}) {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            const QString folder = dir.filePath(QStringLiteral("setzarnel"));
            QVERIFY(QDir().mkdir(folder));
            // The folder starts as owner-only (0700), so the row's setup alone decides whether
            // others may write to it.
            QVERIFY(QFile::setPermissions(folder,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            const QString com = folder + QStringLiteral("/COM5");
            // For the link row the text goes into server.txt and COM5 becomes a link to it.
            // Otherwise COM5 itself holds the text.
            const QString written =
                setup == QLatin1String("link") ? folder + QStringLiteral("/server.txt") : com;
            QFile file(written);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(text), text.size());
            file.close();
            // Owner read and write only (0600), then widened below for the file row.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            if (setup == QLatin1String("link"))
                QVERIFY(QFile::link(written, com));
            else if (setup == QLatin1String("file 0666"))
                QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                            QFile::ReadOther | QFile::WriteOther));
            else if (setup == QLatin1String("folder 0777"))
                QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));

            const QList<CommLink> links = ReadCommLinks(folder, kind);
            // Exactly one entry is read, even in the link row. server.txt is not counted, and a
            // refused COM5 still yields an entry numbered 5.
            QCOMPARE(links.size(), 1);
            const CommLink &link = links.first();
            QCOMPARE(link.number, 5);
            if (refusal.isEmpty()) {
                QVERIFY2(link.refusal.isEmpty(), qPrintable(link.refusal));
                QCOMPARE(link.target, url);
            } else {
                QVERIFY2(link.refusal.contains(refusal), qPrintable(link.refusal));
                // The refusal names the full path of the COM5 entry.
                QVERIFY2(link.refusal.contains(com), qPrintable(link.refusal));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestServerFile)
#include "tst_serverfile.moc"
