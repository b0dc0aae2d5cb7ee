#include "configprotocol.h"
#include "zarnelsettings.h"

#include <QtTest>

using zarnel::Fields;

class TestZarnelSettings : public QObject
{
    Q_OBJECT

private slots:
    // The window's words, case-insensitive, short forms and raw fields, applied to the
    // window's start-up fields (FM=9 BD=4 CH=0 PN=0).
    void assignmentChangesFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fields"); // FM BD CH PN as four digits

        QTest::newRow("interface word") << "interface=RS-485"
                                        << "D400";
        QTest::newRow("interface no dash") << "INTERFACE=rs485"
                                           << "D400";
        QTest::newRow("mode lower case") << "mode=master"
                                         << "B400";
        QTest::newRow("duplex first word") << "duplex=full"
                                           << "8400";
        QTest::newRow("duplex whole word") << "Duplex=Full-Duplex"
                                           << "8400";
        QTest::newRow("sync") << "sync=async"
                              << "1400";
        QTest::newRow("baud") << "baud=19200"
                              << "9500";
        QTest::newRow("baud slowest") << "baud=600"
                                      << "9000";
        QTest::newRow("format keeps baud") << "format=E,8,1"
                                           << "9C00";
        QTest::newRow("channel letter") << "channel=a"
                                        << "94A0";
        QTest::newRow("pn") << "pn=7"
                            << "9407";
        QTest::newRow("raw FM") << "FM=f"
                                << "F400";
        QTest::newRow("raw BD") << "bd=C"
                                << "9C00";
    }
    void assignmentChangesFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, fields);
        const zarnel::AssignmentResult a = zarnel::ParseAssignment(text);
        QVERIFY2(a.assignment, qPrintable(a.error));
        const Fields f = zarnel::Apply(Fields{9, 4, 0, 0}, {*a.assignment});
        const QString got = QString(zarnel::HexDigit(f.fm)) + zarnel::HexDigit(f.bd) +
                            zarnel::HexDigit(f.ch) + zarnel::HexDigit(f.pn);
        QCOMPARE(got, fields);
    }

    // A wrong name or value is refused with the words that would be accepted.
    void badAssignmentSaysWhatIsAccepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("unknown name")
            << "chanel=A" << QStringList{"chanel", "channel", "interface", "pn", "FM, BD, CH, PN"};
        QTest::newRow("channel out of range") << "channel=G" << QStringList{"\"G\"", "0, 1", "F"};
        QTest::newRow("decimal channel") << "channel=10" << QStringList{"\"10\"", "A, B"};
        QTest::newRow("baud not offered") << "baud=115200" << QStringList{"600", "57600"};
        QTest::newRow("ambiguous short form") << "interface=rs" << QStringList{"RS-232, RS-485"};
        QTest::newRow("format") << "format=O,8,1" << QStringList{"N,8,1, E,8,1"};
        QTest::newRow("no value") << "channel" << QStringList{"NAME=VALUE"};
        QTest::newRow("empty value") << "mode=" << QStringList{"Slave, Master"};
        QTest::newRow("raw digit") << "FM=16" << QStringList{"FM", "\"16\""};
    }
    void badAssignmentSaysWhatIsAccepted()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, mentions);
        const zarnel::AssignmentResult a = zarnel::ParseAssignment(text);
        QVERIFY(!a.assignment);
        for (const QString &m : mentions)
            QVERIFY2(a.error.contains(m), qPrintable(a.error + " lacks " + m));
    }

    // What read --json writes is a profile that sets the same fields again.
    void profileRoundTrip()
    {
        const Fields f{0xD, 0xE, 0xA, 0x3};
        QJsonObject doc;
        doc.insert("port", "COM1");
        doc.insert("speed", 9600);
        doc.insert("settings", zarnel::SettingsJson(f));
        doc.insert("fields", zarnel::FieldsJson(f));
        doc.insert("raw", "L: FM=D BD=E CH=A PN=3\r\n");
        const zarnel::ProfileResult p = zarnel::ParseProfile(QJsonDocument(doc).toJson());
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(p.assignments.size(), 8);
        QVERIFY(zarnel::Apply(Fields{}, p.assignments) == f);
    }

    // A raw field sets the whole field; a named setting in the same profile refines it.
    void profileRawFieldThenWords()
    {
        const zarnel::ProfileResult p =
            zarnel::ParseProfile(R"({"settings":{"duplex":"full","FM":"F"}})");
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(zarnel::Apply(Fields{9, 4, 0, 0}, p.assignments).fm, qint16(0xE));
    }

    void badProfileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("mention");
        QTest::newRow("unknown top key")
            << QByteArray(R"({"settings":{"pn":"1"},"colour":1})") << "unknown key \"colour\"";
        QTest::newRow("unknown setting")
            << QByteArray(R"({"settings":{"pn":"1","power":"hi"}})") << "unknown setting \"power\"";
        QTest::newRow("bad value")
            << QByteArray(R"({"settings":{"mode":"boss"}})") << "\"boss\" is not a value";
        QTest::newRow("not json") << QByteArray("channel=A") << "not JSON";
        QTest::newRow("no settings") << QByteArray(R"({"port":"COM1"})") << "no \"settings\"";
        QTest::newRow("value not text")
            << QByteArray(R"({"settings":{"mode":[1]}})") << "settings.mode";
    }
    void badProfileIsRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, mention);
        const zarnel::ProfileResult p = zarnel::ParseProfile(json);
        QVERIFY(p.assignments.isEmpty());
        QVERIFY2(p.error.contains(mention), qPrintable(p.error));
    }

    // Only what is asked is compared; a field that differs is named with both words.
    void compareNamesWhatDiffers()
    {
        const auto ch = *zarnel::ParseAssignment("channel=A").assignment;
        const auto pn = *zarnel::ParseAssignment("pn=3").assignment;
        const Fields wanted{9, 4, 10, 3};
        const QList<zarnel::Mismatch> m = zarnel::Compare({ch, pn}, wanted, Fields{1, 0, 0, 3});
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].name, QString("channel"));
        QCOMPARE(m[0].wanted, QString("A"));
        QCOMPARE(m[0].read, QString("0"));
        QCOMPARE(zarnel::ChangedLabels(Fields{9, 4, 0, 0}, wanted), QStringList({"CH=", "PN="}));
    }
};

QTEST_GUILESS_MAIN(TestZarnelSettings)
#include "tst_zarnelsettings.moc"
