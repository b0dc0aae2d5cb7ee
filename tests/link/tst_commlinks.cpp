#include "commlinks.h"

#include <QtTest>

// The names a COMn link may have, and whose group may share a pin's folder.
class TestCommLinks : public QObject
{
    Q_OBJECT

private slots:
    void linkNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number"); // 0: not a link
        QTest::newRow("COM1") << "COM1" << 1;
        QTest::newRow("largest") << "COM32767" << 32767;
        QTest::newRow("leading zero") << "COM01" << 0;
        QTest::newRow("plus sign") << "COM+1" << 0;
        QTest::newRow("minus sign") << "COM-1" << 0;
        QTest::newRow("space") << "COM 1" << 0;
        QTest::newRow("zero") << "COM0" << 0;
        QTest::newRow("too large") << "COM32768" << 0;
        QTest::newRow("lower case") << "com1" << 0;
        QTest::newRow("lock file") << "COM1.lock" << 0;
        QTest::newRow("no number") << "COM" << 0;
        QTest::newRow("other letters") << "ABC7" << 0;
        QTest::newRow("blank after") << "COM7 " << 0;
    }
    void linkNumber()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(CommLinkNumber(name), number);
    }

    // Every port number's name is the name of a link of that number, and of no other.
    void everyNumberNamesItsLink()
    {
        for (int n = 1; n <= 32767; ++n) {
            if (CommLinkNumber(CommPortName(n)) != n)
                QFAIL(qPrintable(CommPortName(n)));
        }
        QCOMPARE(CommPortName(12), QString("COM12"));
    }

    // The user "ann" (gid 1000) and the folder's group.
    void privateGroup_data()
    {
        QTest::addColumn<uint>("gid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("the user's own group") << 1000u << "ann" << QStringList() << true;
        QTest::newRow("the user's own group, naming her")
            << 1000u << "ann" << QStringList{"ann"} << true;
        QTest::newRow("her group, shared with bob")
            << 1000u << "ann" << QStringList{"bob"} << false;
        QTest::newRow("her group, shared with bob, naming her too")
            << 1000u << "ann" << QStringList{"ann", "bob"} << false;
        QTest::newRow("her primary group, named otherwise")
            << 1000u << "users" << QStringList() << false;
        QTest::newRow("a group named like her, not her primary one")
            << 1001u << "ann" << QStringList() << false;
        QTest::newRow("dialout, which she is in")
            << 20u << "dialout" << QStringList{"ann"} << false;
    }
    void privateGroup()
    {
        QFETCH(uint, gid);
        QFETCH(QString, name);
        QFETCH(QStringList, members);
        QFETCH(bool, isPrivate);
        GroupFacts group;
        group.userName = QStringLiteral("ann");
        group.userGid = 1000;
        group.gid = gid;
        group.name = name;
        group.members = members;
        QCOMPARE(IsPrivateGroup(group), isPrivate);
    }
};

QTEST_GUILESS_MAIN(TestCommLinks)
#include "tst_commlinks.moc"
