/*
 * Checks how the port locator maps COM numbers to devices, by pointing XDG_RUNTIME_DIR and
 * XDG_CONFIG_HOME at temporary folders so that CommLinkFolder and CommPinFolder fall inside them,
 * then placing symbolic links named COMn that lead to two pseudo-terminals or to names in a
 * temporary device folder. Each test builds links and pins, then compares LocateCommPort,
 * CommPorts, DescribeCommPort, ListCommPorts and an MSComm open against exact devices and
 * messages. initTestCase must run first, since the environment decides both folders; cleanup after
 * every test or row restores permissions and empties both folders. PortNumberFrom, ResolvePort and
 * the lcLink category are checked on their own.
 */
#include "linklog.h"
#include "mscomm.h"
#include "portlocator.h"
#include "ptypair.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/xattr.h>

// The locator over folders of its own: a runtime folder and a configuration folder with
// links to pseudo-terminals, beside whatever serial ports this machine has.
class TestPortLocator : public QObject
{
    Q_OBJECT

private:
    // Holds the session links, which the tests find under the setzarnel folder inside it once
    // XDG_RUNTIME_DIR points here.
    QTemporaryDir m_runtime;
    // Holds the pins under its setzarnel folder; the "above" row makes this folder itself writable
    // by anyone.
    QTemporaryDir m_config;
    QTemporaryDir m_devices; // stands in for /dev/serial/by-id
    // Two pseudo-terminals; slavePath is the device the locator is expected to report, and the
    // other end is read to see what MSComm wrote.
    PtyPair m_a;
    PtyPair m_b;

    // "A" and "B": the two pseudo-terminals; "byid": A under a stable name; "gone": a
    // stable name that leads nowhere.
    QString device(const QString &name) const
    {
        if (name == QLatin1String("A"))
            return m_a.slavePath();
        if (name == QLatin1String("B"))
            return m_b.slavePath();
        // Any name other than A, B or byid gives usb-gone, which is never created, so a pin to it
        // dangles: "gone" gives m_devices/usb-gone.
        return m_devices.filePath(name == QLatin1String("byid") ? QStringLiteral("usb-Zarnel-A")
                                                                : QStringLiteral("usb-gone"));
    }

    // Links "7=A" as COM7 in folder.
    void place(const QString &folder, const QString &link)
    {
        QVERIFY(QDir().mkpath(folder));
        // For "7=A", section 1 is "A" and section 0 is "7", so folder/COM7 becomes a link to m_a's
        // device; placing one number twice in one folder fails, because QFile::link will not
        // replace an existing link.
        const QString target = device(link.section(QLatin1Char('='), 1));
        QVERIFY(QFile::link(target, folder + QStringLiteral("/COM") +
                                        link.section(QLatin1Char('='), 0, 0)));
    }

    // Returns a pointer into ports, valid only while that list lives, which is why callers keep
    // the list in a local; gives the first match, or nullptr when the number is not listed.
    static const CommPortEntry *entryOf(const QList<CommPortEntry> &ports, int number)
    {
        for (const CommPortEntry &entry : ports) {
            if (entry.number == number)
                return &entry;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid() && m_config.isValid() && m_devices.isValid());
        QVERIFY(m_a.isValid() && m_b.isValid());
        // Set before any call to the folder functions, so that their paths land in the temporary
        // folders, as the next two checks confirm.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QCOMPARE(CommLinkFolder(), m_runtime.filePath(QStringLiteral("setzarnel")));
        QCOMPARE(CommPinFolder(), m_config.filePath(QStringLiteral("setzarnel")));
        // Made once for the whole run; cleanup removes only "hop", so this stable name stays for
        // every test.
        QVERIFY(QFile::link(m_a.slavePath(), device(QStringLiteral("byid"))));
    }

    void cleanup()
    {
        // refusedPins makes m_config or m_devices writable by anyone; without this reset the
        // "above" and "hop" setups would make later pins refused too.
        for (const QString &folder : {m_config.path(), m_devices.path()})
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::removexattr(QFile::encodeName(CommPinFolder()).constData(), "system.posix_acl_access");
        QFile::remove(m_devices.filePath(QStringLiteral("hop")));
        // Clears the group and other bits that the octal rows set, before the folder is removed.
        QFile::setPermissions(CommPinFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both folders are emptied after each row, so a link or pin from one row never decides
        // another.
        QVERIFY(QDir(CommPinFolder()).removeRecursively());
        QVERIFY(QDir(CommLinkFolder()).removeRecursively());
    }

    // Which device each number opens, with links of the session and pins.
    void linksAndPins_data()
    {
        // Each entry is "number=device name" in the form place and device read.
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<QStringList>("opens");
        QTest::newRow("a pin names its number")
            << QStringList() << QStringList{"7=A"} << QStringList{"7=A"};
        QTest::newRow("a pin through a stable device name")
            << QStringList() << QStringList{"7=byid"} << QStringList{"7=byid"};
        // The same number in both folders: the runtime link is expected to decide, not the pin.
        QTest::newRow("the session's link wins over the pin")
            << QStringList{"7=B"} << QStringList{"7=A"} << QStringList{"7=B"};
        QTest::newRow("a link and a pin side by side")
            << QStringList{"7=B"} << QStringList{"8=A"} << QStringList{"7=B", "8=A"};
        QTest::newRow("one device under a link and a pin")
            << QStringList{"7=A"} << QStringList{"9=byid"} << QStringList{"7=A", "9=byid"};
    }
    void linksAndPins()
    {
        QFETCH(QStringList, links);
        QFETCH(QStringList, pins);
        QFETCH(QStringList, opens);
        for (const QString &link : links)
            place(CommLinkFolder(), link);
        for (const QString &pin : pins)
            place(CommPinFolder(), pin);
        for (const QString &expected : opens) {
            // "7=byid" gives 7 here and m_devices/usb-Zarnel-A below, so the located device is the
            // pin's stable name itself, not the pseudo-terminal it leads to.
            const int number = expected.section(QLatin1Char('='), 0, 0).toInt();
            const PortLocation where = LocateCommPort(number);
            QVERIFY2(where.error.isEmpty(), qPrintable(where.error));
            QCOMPARE(where.device, device(expected.section(QLatin1Char('='), 1)));
        }
    }

    // A pin that someone else could have placed is not followed, and its number opens
    // nothing else instead.
    void refusedPins_data()
    {
        // kind picks the setup in refusedPins; why is the expected message tail with {folder},
        // {config} and {devices} filled in there; an empty why means the pin must be followed.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("folder writable by anyone")
            << "0777"
            << "its folder {folder} is writable by other users (chmod go-w {folder})";
        // 0757 leaves the group without write but gives others write, which is enough to refuse.
        QTest::newRow("folder writable by others only")
            << "0757"
            << "its folder {folder} is writable by other users (chmod go-w {folder})";
        QTest::newRow("a plain file") << "file"
                                      << "it is neither a symbolic link nor a file holding "
                                         "one line rfc2217://HOST:PORT";
        QTest::newRow("a folder above it writable by anyone")
            << "above"
            << "the folder {config} above it is writable by other users";
        QTest::newRow("an access entry lets another user write")
            << "acl"
            << "its folder {folder} is writable by other users (chmod go-w {folder})";
        // Mask 5 lacks write, so the named user's write grant has no effect and the pin is
        // followed.
        QTest::newRow("an access entry that the mask leaves without write") << "acl-masked"
                                                                            << "";
        QTest::newRow("a link on its way in a folder anyone can write into")
            << "hop"
            << "the link {devices}/hop on its way lies in a folder other users can write into";
    }

    // An access ACL with one named user (uid 54321) who may write, and the mask given.
    static bool grantAnotherUser(const QString &folder, quint16 mask)
    {
        // The buffer is a header word followed by five entries of tag, permissions and id, each
        // put in little-endian order as setxattr takes it for this attribute.
        QByteArray acl;
        const auto put = [&acl](auto value) {
            const auto le = qToLittleEndian(value);
            acl.append(reinterpret_cast<const char *>(&le), sizeof le);
        };
        put(quint32(2));
        const quint16 tags[] = {0x01, 0x02, 0x04, 0x10, 0x20};
        // The fourth entry takes mask, so the acl row passes 7 and acl-masked passes 5.
        const quint16 permissions[] = {7, 7, 5, mask, 5};
        const quint32 ids[] = {~0u, 54321u, ~0u, ~0u, ~0u};
        for (int i = 0; i < 5; ++i) {
            put(tags[i]);
            put(permissions[i]);
            put(ids[i]);
        }
        // Returns false when the file system rejects the attribute, which the caller turns into a
        // skip rather than a failure.
        return ::setxattr(QFile::encodeName(folder).constData(), "system.posix_acl_access",
                          acl.constData(), size_t(acl.size()), 0) == 0;
    }
    void refusedPins()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        const QString folder = CommPinFolder();
        const QString pin = folder + QStringLiteral("/COM1");
        if (kind == QLatin1String("file")) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(pin);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Writes the device path with no newline into a regular file, which matches neither
            // accepted pin form.
            file.write(QFile::encodeName(m_a.slavePath()));
        } else if (kind == QLatin1String("above")) {
            place(folder, QStringLiteral("1=A"));
            // The pin folder sits inside m_config, so only the folder above it is opened up here.
            QVERIFY(::chmod(QFile::encodeName(m_config.path()).constData(), 0777) == 0);
        } else if (kind.startsWith(QLatin1String("acl"))) {
            place(folder, QStringLiteral("1=A"));
            if (!grantAnotherUser(folder, kind == QLatin1String("acl") ? 7 : 5))
                QSKIP("this file system keeps no access ACLs");
        } else if (kind == QLatin1String("hop")) {
            // Builds the chain pin to m_devices/hop to the pseudo-terminal, then opens m_devices
            // to everyone so that the middle link is the refused step.
            QVERIFY(QFile::link(m_a.slavePath(), m_devices.filePath(QStringLiteral("hop"))));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::link(m_devices.filePath(QStringLiteral("hop")), pin));
            QVERIFY(::chmod(QFile::encodeName(m_devices.path()).constData(), 0777) == 0);
        } else {
            place(folder, QStringLiteral("1=A"));
            // The kind is read as octal: "0757" becomes 0757, not decimal 757.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), kind.toUInt(nullptr, 8)) == 0);
        }

        const PortLocation where = LocateCommPort(1);
        if (why.isEmpty()) {
            QVERIFY2(where.error.isEmpty(), qPrintable(where.error));
            QCOMPARE(where.device, m_a.slavePath());
            return;
        }
        // A refused pin gives no device at all; its number is never resolved to something else.
        QCOMPARE(where.device, QString());
        QCOMPARE(where.error, QStringLiteral("COM1: the pin %1 is not followed: ").arg(pin) +
                                  why.replace(QLatin1String("{folder}"), folder)
                                      .replace(QLatin1String("{config}"), m_config.path())
                                      .replace(QLatin1String("{devices}"), m_devices.path()));
        // Opening through MSComm must fail with the same text the locator gives.
        MSComm comm;
        comm.setCommPort(1);
        QVERIFY(!comm.setPortOpen(true));
        QCOMPARE(comm.errorString(), where.error);
        // The refused number stays listed, with an empty device, instead of vanishing from the
        // list.
        const QList<CommPortEntry> ports = CommPorts();
        const CommPortEntry *entry = entryOf(ports, 1);
        QVERIFY(entry);
        QVERIFY(entry->device.isEmpty());
    }

    // A runtime link to a pseudo-terminal with a lock file beside it is a simulated Zarnel's:
    // followed while the lock's process lives and holds the device, stale after that (the
    // kernel gives its pseudo-terminal to the next one opened).
    void staleLinks_data()
    {
        // none writes no lock; self, init and ended write their pid into it.
        QTest::addColumn<QString>("owner"); // the lock file's pid: none, ended, init, self
        QTest::addColumn<QString>("stale"); // empty: followed
        QTest::newRow("no lock file: made by hand") << "none"
                                                    << "";
        QTest::newRow("the maker holds it") << "self"
                                            << "";
        QTest::newRow("the maker has ended") << "ended"
                                             << "zarnel-sim (process {pid}), which "
                                                "made it, has ended";
        QTest::newRow("the maker lives, without the device")
            << "init"
            << "zarnel-sim (process 1), which made it, no longer holds that device";
    }
    void staleLinks()
    {
        QFETCH(QString, owner);
        QFETCH(QString, stale);
        place(CommLinkFolder(), QStringLiteral("5=A"));
        // Stays 0 for none, where no lock file is written.
        qint64 pid = 0;
        if (owner == QLatin1String("self")) {
            pid = QCoreApplication::applicationPid();
        } else if (owner == QLatin1String("init")) {
            // Process 1 lives but never opened m_a, so the lock names a living process that does
            // not hold the device.
            pid = 1;
        } else if (owner == QLatin1String("ended")) {
            // A short process is started and waited for, so that its pid names a process that has
            // ended.
            QProcess ended;
            ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
            QVERIFY(ended.waitForStarted(5000));
            pid = ended.processId();
            QVERIFY(pid > 0);
            QVERIFY(ended.waitForFinished(5000));
        }
        if (owner != QLatin1String("none")) {
            QFile lock(CommLinkFolder() + QStringLiteral("/COM5.lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            // The lock holds three lines: pid, program name and host name.
            lock.write(QByteArray::number(pid) + "\nzarnel-sim\n" +
                       QSysInfo::machineHostName().toUtf8() + "\n");
        }
        const QString link = CommLinkFolder() + QStringLiteral("/COM5");
        const PortLocation where = LocateCommPort(5);
        // Listed before the outcome is known, because the entry must exist whether or not the link
        // is stale.
        const QList<CommPortEntry> ports = CommPorts();
        const CommPortEntry *entry = entryOf(ports, 5);
        QVERIFY(entry);
        if (stale.isEmpty()) {
            QVERIFY2(where.error.isEmpty(), qPrintable(where.error));
            QCOMPARE(where.device, m_a.slavePath());
            QVERIFY(entry->stale.isEmpty());
            return;
        }
        const QString why =
            QStringLiteral("the link %1 to %2 is stale: ").arg(link, m_a.slavePath()) +
            QString(stale).replace(QLatin1String("{pid}"), QString::number(pid));
        QCOMPARE(where.device, QString());
        // The error wraps the reason with the COM5 prefix and advice, while entry->stale carries
        // the reason alone, as the next check shows.
        QCOMPARE(where.error, QStringLiteral("COM5: %1. Remove the link, or start the simulated "
                                             "Zarnel again.")
                                  .arg(why));
        QCOMPARE(entry->stale, why);
        // A stale entry is described with a trailing ", stale" mark.
        QVERIFY(DescribeCommPort(*entry).endsWith(QLatin1String(", stale")));
        MSComm comm;
        comm.setCommPort(5);
        QVERIFY(!comm.setPortOpen(true));
        QCOMPARE(comm.errorString(), where.error);
    }

    // However links, pins and the machine's own ports combine, every listing names each
    // number once, with the device that opening it opens.
    void everyNumberOnce()
    {
        // Numbers 1, 2 and 4 come from the runtime folder and the pins; any other numbers come
        // from the machine's own ports.
        place(CommLinkFolder(), QStringLiteral("1=A"));
        place(CommPinFolder(), QStringLiteral("2=byid"));
        place(CommPinFolder(), QStringLiteral("4=B"));
        const QList<CommPortEntry> ports = CommPorts();
        QSet<int> seen;
        for (const CommPortEntry &entry : ports) {
            // On a duplicate, the full listing is printed so that the clash can be seen.
            QVERIFY2(!seen.contains(entry.number), qPrintable(ListCommPorts(ports)));
            seen.insert(entry.number);
            // A listed device must match what locating that number gives, so the listing and
            // opening never disagree.
            QCOMPARE(LocateCommPort(entry.number).device, entry.device);
        }
        QCOMPARE(entryOf(ports, 1)->device, m_a.slavePath());
        QCOMPARE(entryOf(ports, 2)->device, device(QStringLiteral("byid")));
        QCOMPARE(entryOf(ports, 4)->device, m_b.slavePath());
        // Counts the System entries, so no port of the machine is dropped or listed twice beside
        // links and pins.
        QCOMPARE(SystemSerialPorts().size(),
                 std::count_if(ports.cbegin(), ports.cend(), [](const CommPortEntry &e) {
                     return e.source == CommPortEntry::System;
                 }));

        // Relies on the listing ending with its largest number: with 1, 2 and 4 and no system
        // ports, 5 is chosen and must be unknown.
        const int unused = ports.last().number + 1;
        const QString error = LocateCommPort(unused).error;
        QCOMPARE(error, QStringLiteral("COM%1: no such serial port. Ports found: %2")
                            .arg(unused)
                            .arg(ListCommPorts(ports)));
        // The listing inside the message names COM1 once.
        QCOMPARE(error.count(QStringLiteral("COM1 = ")), 1);
    }

    // Through a pin the serial layer reaches the adapter; an unplugged one is named.
    void openThroughAPin()
    {
        place(CommPinFolder(), QStringLiteral("7=byid"));
        place(CommPinFolder(), QStringLiteral("8=gone"));
        MSComm comm;
        comm.setCommPort(7);
        QVERIFY2(comm.setPortOpen(true), qPrintable(comm.errorString()));
        QCOMPARE(comm.device(), device(QStringLiteral("byid")));
        // Two bytes written through MSComm must come out of the pseudo-terminal unchanged.
        QVERIFY(comm.setOutput(QStringLiteral("L\r")));
        QCOMPARE(m_a.read(2), QByteArray("L\r"));
        QVERIFY(comm.setPortOpen(false));

        // The same object is reused after closing; the dangling pin must fail with a message
        // naming the stable name and the pin folder.
        comm.setCommPort(8);
        QVERIFY(!comm.setPortOpen(true));
        QCOMPARE(comm.errorString(),
                 QStringLiteral("COM8 (%1): the device is gone (its pin in %2 names nothing now: "
                                "is the adapter plugged in?)")
                     .arg(device(QStringLiteral("gone")), CommPinFolder()));
    }

    // A port is chosen by name; the number is whatever follows the first three characters.
    void portNumberFrom_data()
    {
        // The number comes from what follows the first three characters, trimmed, within the
        // signed 16-bit range.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number"); // -1: no number
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("COM1") << "COM1" << 1 << "";
        QTest::newRow("COM16") << "COM16" << 16 << "";
        QTest::newRow("device name") << "ttyUSB0" << -1 << "\"USB0\" is not a port number";
        QTest::newRow("other letters, number after three") << "ABC7" << 7 << "";
        QTest::newRow("blanks around the number") << "COM 12 " << 12 << "";
        QTest::newRow("largest 16-bit number") << "COM32767" << 32767 << "";
        // Zero is a valid number, which is why the sentinel is -1 and not 0.
        QTest::newRow("zero") << "COM0" << 0 << "";
        QTest::newRow("empty") << "" << -1 << "names no port: a port is chosen as three letters";
        QTest::newRow("three characters") << "COM" << -1 << "\"COM\" names no port";
        QTest::newRow("fraction") << "COM1.5" << -1 << "\"1.5\" is not a port number";
        // 40000 is above 32767 and -40000 below -32768, so both are refused as out of range.
        QTest::newRow("beyond 16 bits") << "COM40000" << -1 << "40000 is out of range";
        QTest::newRow("below 16 bits") << "COM-40000" << -1 << "-40000 is out of range";
    }
    void portNumberFrom()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QString, messagePart);
        const PortNumber port = PortNumberFrom(name);
        // A number and an error are expected to exclude each other: every row has a number or a
        // message, never both.
        QCOMPARE(port.number.has_value(), number >= 0);
        if (port.number)
            QCOMPARE(int(*port.number), number);
        QCOMPARE(port.error.isEmpty(), messagePart.isEmpty());
        // An empty messagePart is contained in any string, so for those rows only the emptiness
        // check above counts.
        QVERIFY2(port.error.contains(messagePart), qPrintable(port.error));
    }

    // Whether a name is a port number or a path is decided in one place, for every caller.
    void resolvePort_data()
    {
        QTest::addColumn<QString>("given");
        // A row expects either a number with an empty path or a path with number 0, so COMn names
        // never become paths.
        QTest::addColumn<int>("number"); // 0: not a number
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("COMn") << "COM3" << 3 << ""
                              << "COM3"
                              << "";
        // Case and blanks are dropped from the number, and the name is rebuilt as COM12.
        QTest::newRow("any case, blanks around") << " com12 " << 12 << ""
                                                 << "COM12"
                                                 << "";
        QTest::newRow("device path") << "/dev/ttyUSB0" << 0 << "/dev/ttyUSB0"
                                     << "/dev/ttyUSB0"
                                     << "";
        // A slash makes the text a path even though it starts with COM.
        QTest::newRow("a path that starts with COM") << "COM1/../tty" << 0 << "COM1/../tty"
                                                     << "COM1/../tty"
                                                     << "";
        QTest::newRow("a name under /dev") << "ttyS0" << 0 << "ttyS0"
                                           << "ttyS0"
                                           << "";
        // COM with no number is an error, not a path.
        QTest::newRow("COM without a number") << "COMx" << 0 << ""
                                              << "COMx"
                                              << "is not a port number";
    }
    void resolvePort()
    {
        QFETCH(QString, given);
        QFETCH(int, number);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, error);
        const ResolvedPort port = ResolvePort(given);
        // value_or(0) lets rows without a number compare against 0.
        QCOMPARE(port.number.value_or(0), number);
        QCOMPARE(port.path, path);
        QCOMPARE(port.name, name);
        QVERIFY2(error.isEmpty() ? port.error.isEmpty() : port.error.contains(error),
                 qPrintable(port.error));
    }

    // What the serial layer lets pass is recorded only when asked for.
    void linkLogIsSilentUnlessSwitchedOn()
    {
        // Debug output of the link category is off by default while warnings stay on.
        QVERIFY(!lcLink().isDebugEnabled());
        QVERIFY(lcLink().isWarningEnabled());
        QLoggingCategory::setFilterRules(QStringLiteral("zarnel.link.debug=true"));
        QVERIFY(lcLink().isDebugEnabled());
        // Empty rules switch debug off again, so later tests do not log.
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!lcLink().isDebugEnabled());
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestPortLocator)
#include "tst_portlocator.moc"
