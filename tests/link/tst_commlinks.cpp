/*
 * Checks three helpers from commlinks.h against tables. CommLinkNumber and CommPortName map
 * between COMn names and port numbers. IsPrivateGroup decides from a GroupFacts record whether a
 * group belongs to one user alone. NamedAclWriters reads an access ACL value and lists the named
 * users and groups that may write. Each data-driven slot's _data function fills rows that QFETCH
 * reads back by column name, so the column types and order in the two must agree.
 */
#include "commlinks.h"

#include <QtEndian>
#include <QtTest>
#include <array>

// The names a COMn link may have, and whose group may share a pin's folder.
class TestCommLinks : public QObject
{
    Q_OBJECT

private slots:
    void linkNumber_data()
    {
        // Only an exact upper-case "COM" followed by a decimal 1 to 32767 names a link. A leading
        // zero, a sign, a blank before or after, or a suffix makes it no link.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number"); // 0: not a link
        QTest::newRow("COM1") << "COM1" << 1;
        // 32767 is the largest accepted number; the "too large" row pins the bound from the other
        // side.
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
        // Walks all 32767 numbers, so a name that parses to another number, or to 0, fails with
        // that name shown. The final check fixes the exact text, which the round trip alone would
        // not.
        for (int n = 1; n <= 32767; ++n) {
            if (CommLinkNumber(CommPortName(n)) != n)
                QFAIL(qPrintable(CommPortName(n)));
        }
        QCOMPARE(CommPortName(12), QString("COM12"));
    }

    // The user "ann" (gid 1000) and the folder's group.
    void privateGroup_data()
    {
        // From these rows a group is private only when all four hold: its gid is the user's gid,
        // its name is her name, its member list is empty or names only her, and no other user has
        // it as primary group.
        QTest::addColumn<uint>("gid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QStringList>("primaryOf"); // from the password database
        QTest::newRow("the user's own group")
            << 1000u << "ann" << QStringList() << true << QStringList();
        QTest::newRow("the user's own group, naming her")
            << 1000u << "ann" << QStringList{"ann"} << true << QStringList();
        QTest::newRow("her group, shared with bob")
            << 1000u << "ann" << QStringList{"bob"} << false << QStringList();
        QTest::newRow("her group, shared with bob, naming her too")
            << 1000u << "ann" << QStringList{"ann", "bob"} << false << QStringList();
        QTest::newRow("her primary group, named otherwise")
            << 1000u << "users" << QStringList() << false << QStringList();
        QTest::newRow("a group named like her, not her primary one")
            << 1001u << "ann" << QStringList() << false << QStringList();
        QTest::newRow("dialout, which she is in")
            << 20u << "dialout" << QStringList{"ann"} << false << QStringList();
        // With bob in primaryOf the group is shared, although every other fact matches the first
        // row.
        QTest::newRow("her group, bob's primary group too")
            << 1000u << "ann" << QStringList() << false << QStringList{"ann", "bob"};
    }
    void privateGroup()
    {
        QFETCH(uint, gid);
        QFETCH(QString, name);
        QFETCH(QStringList, members);
        QFETCH(bool, isPrivate);
        QFETCH(QStringList, primaryOf);
        // The user is fixed as ann with gid 1000; only the group's own facts vary per row.
        GroupFacts group;
        group.userName = QStringLiteral("ann");
        group.userGid = 1000;
        group.gid = gid;
        group.name = name;
        group.members = members;
        group.primaryOf = primaryOf;
        QCOMPARE(IsPrivateGroup(group), isPrivate);
    }

    // Access ACLs as the kernel keeps them: a version, then tag, permissions and id per entry.
    void namedAclWriters_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QList<AclWriter>>("writers");
        QTest::addColumn<bool>("unreadable");
        // Builds the binary value: a 4-byte little-endian version, then 8 bytes per entry (a
        // 16-bit tag, 16-bit permissions and a 32-bit id). Three entries thus make 4 + 3 * 8 = 28
        // bytes.
        const auto acl = [](std::initializer_list<std::array<quint32, 3>> entries) {
            QByteArray value;
            // put writes whatever integer type it is given in that type's own width, so the
            // quint16 casts below decide the field sizes.
            const auto put = [&value](auto n) {
                const auto le = qToLittleEndian(n);
                value.append(reinterpret_cast<const char *>(&le), sizeof le);
            };
            put(quint32(2));
            for (const auto &[tag, permissions, id] : entries) {
                put(quint16(tag));
                put(quint16(permissions));
                put(id);
            }
            return value;
        };
        // Id used for entries that name no user or group: all 32 bits set.
        const quint32 none = ~0u;
        // Permission bit 2 is write, so 7 and 3 grant it and 5 does not.
        const std::array<quint32, 3> owner{0x01, 7, none};
        const std::array<quint32, 3> group{0x04, 5, none};
        const std::array<quint32, 3> other{0x20, 5, none};
        QTest::newRow("the mode bits only")
            << acl({owner, group, other}) << QList<AclWriter>() << false;
        // The named user 1001 has 7 and the 0x10 entry also 7, so the user's write survives and is
        // reported.
        QTest::newRow("bob may write")
            << acl({owner, {0x02, 7, 1001}, group, {0x10, 7, none}, other})
            << QList<AclWriter>{{AclWriter::User, 1001}} << false;
        // User 1001 has 5, without write, while group 50 has 3, with write; only the group is
        // listed.
        QTest::newRow("staff may write, bob may read")
            << acl({owner, {0x02, 5, 1001}, group, {0x08, 3, 50}, {0x10, 7, none}, other})
            << QList<AclWriter>{{AclWriter::Group, 50}} << false;
        // The 0x10 entry holds 5 here; combined with the user's 7 that leaves no write. The
        // writers list is therefore empty, yet the value still counts as readable.
        QTest::newRow("the mask takes write away")
            << acl({owner, {0x02, 7, 1001}, group, {0x10, 5, none}, other}) << QList<AclWriter>()
            << false;
        // A version other than 2 makes the whole value unreadable.
        QTest::newRow("another version")
            << QByteArray::fromHex("03000000") << QList<AclWriter>() << true;
        // A single entry gives 12 bytes; chopping 3 leaves 9, a partial entry, which makes the
        // value unreadable rather than being skipped.
        QTest::newRow("cut short") << acl({owner}).chopped(3) << QList<AclWriter>() << true;
        // An empty value is unreadable, not an ACL without named writers.
        QTest::newRow("empty") << QByteArray() << QList<AclWriter>() << true;
    }
    void namedAclWriters()
    {
        QFETCH(QByteArray, value);
        QFETCH(QList<AclWriter>, writers);
        QFETCH(bool, unreadable);
        // Both fields are compared, so an unreadable value must also come with an empty writers
        // list.
        const AclWriters named = NamedAclWriters(value);
        QCOMPARE(named.unreadable, unreadable);
        QCOMPARE(named.writers, writers);
    }
};

QTEST_GUILESS_MAIN(TestCommLinks)
#include "tst_commlinks.moc"
