// Profiles in the window, against the simulated Zarnel and the zarnel program: the setting
// frame's menu and shortcuts save what was read, load a profile into the lists, and apply
// one to the modem; zarnel takes what the window saves and the other way round.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "formtesting.h"
#include "privateruntime.h"
#include "profiledialog.h"
#include "simmodem.h"
#include "vbframe.h"
#include "zarnelbench.h"
#include "zarnelprofilefile.h"
#include "zarnelrun.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {
// The text form that workingSettings() returns and ListsFor takes. Other changes every field and
// equals the fields of the first profile in the load test.
const QString StartUp = QStringLiteral("FM=9,BD=4,CH=0,PN=0");
const QString Other = QStringLiteral("FM=D,BD=8,CH=5,PN=A");
// zarnel is given the same COM number the window uses, so both reach the same simulated modem.
const QString Port = QStringLiteral("COM%1").arg(ZarnelBench::Com);

// Answers the profile dialogs with a path, and records what each would have shown.
class ProfilePaths
{
public:
    // Installs a chooser that records each request and returns answer, and keeps the previous
    // chooser to put back when this object goes.
    ProfilePaths()
    {
        m_previous = setProfilePathChooser(
            [this](ProfileDialog kind, const QString &caption, const QString &folder) {
                asked << Asked{kind, caption, folder};
                return answer;
            });
    }
    ~ProfilePaths() { setProfilePathChooser(m_previous); }
    // The installed lambda captures this, so copies are ruled out: a copy would leave the chooser
    // pointing at the original and would restore the previous chooser twice.
    ProfilePaths(const ProfilePaths &) = delete;
    ProfilePaths &operator=(const ProfilePaths &) = delete;

    struct Asked
    {
        ProfileDialog kind;
        QString caption;
        QString folder;
    };
    // One entry per dialog the window would have shown, in order; tests count the entries to tell
    // whether a menu item got as far as asking for a path.
    QList<Asked> asked;
    // The path every dialog answers with; tests set it before triggering an item.
    QString answer;

private:
    ProfilePathChooser m_previous;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be read yields a marker, so a comparison against zarnel's output fails
    // with visible text rather than matching another empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if the file opened and every byte was written; an empty array writes zero bytes
    // and still counts as written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString workingSettings(ZarnelBench &b)
{
    // Asks the simulated modem itself what it holds, independent of what the window's lists show.
    return b.sim.call([](SimulatedZarnel &m) { return m.workingSettings().toText(); });
}

QAction *action(frmZarnel &f, const char *name)
{
    // Looks the item up by object name anywhere under the setting frame.
    return f.famSetting->findChild<QAction *>(QLatin1String(name));
}

// What the window's menu triggers; zarnel's own words come from zarnel apply.
enum class Use { Load, Apply };
} // namespace

// Lets QFETCH and addColumn carry a Use.
Q_DECLARE_METATYPE(Use)

class TestFrmZarnelProfiles : public QObject
{
    Q_OBJECT

public:
    // Runs before the application object is built, so the runtime folder is settled before any
    // test.
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void saveWritesWhatZarnelReadWrites_data();
    void saveWritesWhatZarnelReadWrites();
    void loadFillsTheListsAndWritesNothing_data();
    void loadFillsTheListsAndWritesNothing();
    void refusedProfilesAreToldInZarnelsWords_data();
    void refusedProfilesAreToldInZarnelsWords();
    void applyWritesTheFieldsThatDiffer_data();
    void applyWritesTheFieldsThatDiffer();
    void zarnelAndTheWindowTakeEachOthersProfiles_data();
    void zarnelAndTheWindowTakeEachOthersProfiles();
    void saveRefusals_data();
    void saveRefusals();
    void shortcutsWorkInSettingModeOnly_data();
    void shortcutsWorkInSettingModeOnly();
    void frameMenuByKeyboardAndMouse_data();
    void frameMenuByKeyboardAndMouse();
    void menuIsLockedDuringAnExchange_data();
    void menuIsLockedDuringAnExchange();

private:
    // The window in setting mode on a modem with these settings.
    bool enterSettingMode(const QString &settings, const QString &baud = QStringLiteral("9600"));

    // The simulated modem, the window and the messages the window showed, as the tests use them.
    std::unique_ptr<ZarnelBench> m_bench;
    std::unique_ptr<ProfilePaths> m_paths;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestFrmZarnelProfiles::init()
{
    m_bench = std::make_unique<ZarnelBench>();
    m_paths = std::make_unique<ProfilePaths>();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// The bench is reset first, so the window is gone before the chooser is put back and the folder
// removed.
void TestFrmZarnelProfiles::cleanup()
{
    m_bench.reset();
    m_paths.reset();
    m_folder.reset();
}

bool TestFrmZarnelProfiles::enterSettingMode(const QString &settings, const QString &baud)
{
    ZarnelBench &b = *m_bench;
    // start(true) returns an error text, which is empty on success; the text is logged and false
    // returned, so the caller's QVERIFY fails with the reason beside it.
    const QString error = b.start(true);
    if (!error.isEmpty()) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    b.setModem(settings);
    // The window is activated and awaited because tests drive it with keyboard shortcuts, which Qt
    // delivers only to the active window.
    b.form->activateWindow();
    return QTest::qWaitForWindowActive(b.form.get()) && b.enterSettingMode(baud);
}

void TestFrmZarnelProfiles::saveWritesWhatZarnelReadWrites_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("baud");

    QTest::newRow("start-up settings at 9600") << StartUp << "9600";
    // The rows at 19200 and 2400 check that the profile records the speed the same way zarnel read
    // does at that speed.
    QTest::newRow("every field changed, at 19200") << Other << "19200";
    QTest::newRow("every field changed, at 2400") << Other << "2400";
}

void TestFrmZarnelProfiles::saveWritesWhatZarnelReadWrites()
{
    QFETCH(QString, settings);
    QFETCH(QString, baud);
    QVERIFY(enterSettingMode(settings, baud));
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;

    // A list changed by hand is not what the modem holds: the profile keeps what was read.
    f.cboSetChannel->setListIndex(f.cboSetChannel->listIndex() ^ 1);
    const QString saved = m_folder->filePath(QStringLiteral("window.json"));
    m_paths->answer = saved;
    // Ctrl+S pressed in a list of the setting frame saves, and must ask exactly one Save dialog
    // and show no message.
    QTest::keyClick(f.cboSetChannel, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_paths->asked.size(), 1);
    QCOMPARE(m_paths->asked[0].kind, ProfileDialog::Save);
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));

    // The same modem, read by zarnel on the same port at the same speed.
    QVERIFY(b.click(f.cmdClose));
    const ZarnelRun read = RunZarnel({QStringLiteral("read"), QStringLiteral("-p"), Port,
                                      QStringLiteral("-b"), baud, QStringLiteral("--json")});
    QVERIFY2(read.finished && read.exitCode == 0, qPrintable(read.err));
    // Byte for byte: the window's file must equal what zarnel read --json prints.
    QCOMPARE(fileBytes(saved), read.out.toUtf8());

    // The next dialog opens where the last profile went.
    QVERIFY(b.open(baud));
    QVERIFY(b.click(f.cmdSetting));
    m_paths->answer.clear();
    // The answer is left empty; only the folder the dialog starts in is checked.
    QTest::keyClick(f.cboSetChannel, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_paths->asked.size(), 2);
    QCOMPARE(m_paths->asked[1].kind, ProfileDialog::Open);
    QCOMPARE(m_paths->asked[1].folder, m_folder->path());
}

void TestFrmZarnelProfiles::loadFillsTheListsAndWritesNothing_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("lists"); // the settings the lists show afterwards

    // The full shape that zarnel read writes, including device and raw reply, loads as Other.
    QTest::newRow("as zarnel read writes it")
        << QByteArray(R"({"port":"COM1","device":"/dev/ttyS0","speed":9600,)"
                      R"("settings":{"interface":"RS-485","mode":"Slave","duplex":"Half-Duplex",)"
                      R"("sync":"Sync","baud":"600","format":"E,8,1","channel":"5","pn":"A"},)"
                      R"("fields":{"FM":"D","BD":"8","CH":"5","PN":"A"},"raw":"L: x\r\n"})")
        << Other;
    // A lower-case value is taken, so "b" shows as CH=B, and the fields the profile leaves out
    // keep their StartUp values.
    QTest::newRow("one setting; the others stay")
        << QByteArray(R"({"settings":{"channel":"b"}})") << QStringLiteral("FM=9,BD=4,CH=B,PN=0");
    // FM alone sets the lists it stands for, here to FM=6, and leaves BD, CH and PN alone.
    QTest::newRow("a raw field sets its four lists")
        << QByteArray(R"({"settings":{"FM":"6"}})") << QStringLiteral("FM=6,BD=4,CH=0,PN=0");
}

void TestFrmZarnelProfiles::loadFillsTheListsAndWritesNothing()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, lists);
    QVERIFY(enterSettingMode(StartUp));
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    // Two status queries have gone out by the time setting mode is reached; later checks count
    // from here.
    QTRY_COMPARE(b.received(), QByteArray("L\rL\r"));

    m_paths->answer = m_folder->filePath(QStringLiteral("profile.json"));
    QVERIFY(writeFile(m_paths->answer, profile));
    QTest::keyClick(f.cboSetChannel, Qt::Key_O, Qt::ControlModifier);
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    // The lists show the profile while the modem still holds StartUp.
    QCOMPARE(b.settingLists(), ListsFor(lists));
    QCOMPARE(workingSettings(b), StartUp);

    // Read Status's query is the next thing on the line: the load wrote nothing before it.
    QVERIFY(b.click(f.cmdDiag));
    // Exactly one more query after Read Status means the load wrote nothing in between; Read
    // Status then sets the lists back to what the modem holds.
    QTRY_COMPARE(b.received(), QByteArray("L\rL\rL\r"));
    QCOMPARE(b.settingLists(), ListsFor(StartUp));
}

void TestFrmZarnelProfiles::refusedProfilesAreToldInZarnelsWords_data()
{
    QTest::addColumn<Use>("use");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("profile");

    // kind tells what to place at the path: a file with the profile's bytes, a FIFO, a folder, or
    // nothing at all. The size case is one byte past zarnel::MaxProfileBytes.
    const QList<std::tuple<const char *, const char *, QByteArray>> cases = {
        {"not JSON", "file", QByteArray("{\"settings\": ")},
        {"unknown key", "file", QByteArray(R"({"settings":{"channel":"A"},"speeed":9600})")},
        {"no such value", "file", QByteArray(R"({"settings":{"channel":"G"}})")},
        {"fields disagree", "file",
         QByteArray(
             R"({"settings":{"channel":"A"},"fields":{"FM":"9","BD":"4","CH":"5","PN":"0"}})")},
        {"over 1 MB", "file", QByteArray(zarnel::MaxProfileBytes + 1, ' ')},
        {"a FIFO", "fifo", QByteArray()},
        {"a folder", "folder", QByteArray()},
        {"missing", "missing", QByteArray()},
    };
    // Each case runs for both Load and Apply, sixteen rows in all, named like "load: not JSON".
    for (const Use use : {Use::Load, Use::Apply}) {
        for (const auto &[name, kind, profile] : cases)
            QTest::addRow("%s: %s", use == Use::Load ? "load" : "apply", name)
                << use << QString::fromLatin1(kind) << profile;
    }
}

void TestFrmZarnelProfiles::refusedProfilesAreToldInZarnelsWords()
{
    QFETCH(Use, use);
    QFETCH(QString, kind);
    QFETCH(QByteArray, profile);
    const QString path = m_folder->filePath(QStringLiteral("profile.json"));
    // The missing case creates nothing at the path.
    if (kind == QLatin1String("file"))
        QVERIFY(writeFile(path, profile));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));

    // zarnel refuses it before it looks for a port.
    const ZarnelRun apply = RunZarnel({QStringLiteral("apply"), path});
    QVERIFY(apply.finished);
    // Exit code 2 and a first line of standard error starting with the prefix; the window's
    // message must be that line with the prefix removed.
    QCOMPARE(apply.exitCode, 2);
    const QString prefix = QStringLiteral("zarnel apply: ");
    const QString firstLine = apply.err.section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(firstLine.startsWith(prefix), qPrintable(apply.err));

    QVERIFY(enterSettingMode(Other));
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QTRY_COMPARE(b.received(), QByteArray("L\rL\r"));
    m_paths->answer = path;
    // The same profile goes through the window's menu, to a modem holding Other.
    action(f, use == Use::Load ? "actLoadProfile" : "actApplyProfile")->trigger();
    QCOMPARE(b.messages.messages, QStringList{firstLine.mid(prefix.size())});
    // A refusal leaves the lists at Other, and after one more status query with nothing before it,
    // the modem at Other too.
    QCOMPARE(b.settingLists(), ListsFor(Other));
    QVERIFY(b.click(f.cmdDiag));
    QTRY_COMPARE(b.received(), QByteArray("L\rL\rL\r"));
    QCOMPARE(workingSettings(b), Other);
}

void TestFrmZarnelProfiles::applyWritesTheFieldsThatDiffer_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("kept"); // a field the modem acknowledges but keeps
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");

    // line is what follows the two earlier queries: a query, then each field that differs, each
    // followed by a query. In message, %1 stands for the profile path.
    QTest::newRow("one field") << QByteArray(R"({"settings":{"channel":"A"}})") << QString()
                               << QByteArray("L\rCH=A\rL\r") << "FM=9,BD=4,CH=A,PN=0"
                               << "The Zarnel took the settings of %1.\r\nWritten: CH=A.";
    // Spelled values such as "half" are accepted. The eight settings map onto the four fields, so
    // four writes go out, each followed by a query.
    QTest::newRow("every field")
        << QByteArray(R"({"settings":{"interface":"RS-485","mode":"Slave","duplex":"half",)"
                      R"("sync":"Sync","baud":"600","format":"E,8,1","channel":"5","pn":"A"}})")
        << QString() << QByteArray("L\rFM=D\rL\rBD=8\rL\rCH=5\rL\rPN=A\rL\r") << Other
        << "The Zarnel took the settings of %1.\r\nWritten: FM=D, BD=8, CH=5, PN=A.";
    // Channel 0 and baud 9600 match StartUp, so only the first query goes out and nothing is
    // written.
    QTest::newRow("what the modem has")
        << QByteArray(R"({"settings":{"channel":"0","baud":"9600"}})") << QString()
        << QByteArray("L\r") << StartUp
        << "The Zarnel already has the settings of %1.\r\nNothing was written.";
    // The modem acknowledges CH=A but keeps 0. PN is still written and taken, so the modem ends at
    // PN=3 and only the channel is reported.
    QTest::newRow("a value the modem keeps")
        << QByteArray(R"({"settings":{"channel":"A","pn":"3"}})")
        << "CH=" << QByteArray("L\rCH=A\rL\rPN=3\rL\r") << "FM=9,BD=4,CH=0,PN=3"
        << "The Zarnel did not take the setting:\r\nChannel: sent \"A\", read \"0\"";
    // Both fields are kept, and each is reported on its own line with the value as the window
    // names it, "master" being sent as "Master".
    QTest::newRow("two values the modem keeps")
        << QByteArray(R"({"settings":{"mode":"master","baud":"38400"}})")
        << "FM=,BD=" << QByteArray("L\rFM=B\rL\rBD=6\rL\r") << StartUp
        << "The Zarnel did not take the setting:\r\nMode: sent \"Master\", read \"Slave\"\r\n"
           "Baudrate: sent \"38400\", read \"9600\"";
}

void TestFrmZarnelProfiles::applyWritesTheFieldsThatDiffer()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, kept);
    QFETCH(QByteArray, line);
    QFETCH(QString, after);
    QFETCH(QString, message);
    QVERIFY(enterSettingMode(StartUp));
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QTRY_COMPARE(b.received(), QByteArray("L\rL\r"));
    // Each label makes the simulated modem keep that field; SkipEmptyParts turns an empty kept
    // into no calls.
    for (const QString &label : kept.split(QLatin1Char(','), Qt::SkipEmptyParts))
        KeepField(b.sim, label);

    m_paths->answer = m_folder->filePath(QStringLiteral("profile.json"));
    QVERIFY(writeFile(m_paths->answer, profile));
    action(f, "actApplyProfile")->trigger();
    QCOMPARE(b.messages.messages,
             QStringList{QString(message).replace(QStringLiteral("%1"), m_paths->answer)});
    // After the two earlier queries the line must hold exactly these bytes, so any extra write
    // fails here.
    QTRY_COMPARE(b.received(), "L\rL\r" + line);
    QCOMPARE(workingSettings(b), after);
    QCOMPARE(b.settingLists(), ListsFor(after));
    QCOMPARE(b.lockableButtons(), QList<bool>({true, true, true, true, true, true, false, true}));
}

void TestFrmZarnelProfiles::zarnelAndTheWindowTakeEachOthersProfiles_data()
{
    QTest::addColumn<QString>("way");

    QTest::newRow("saved in the window, applied by zarnel") << "window to zarnel";
    QTest::newRow("read by zarnel, applied in the window") << "zarnel to apply";
    QTest::newRow("read by zarnel, loaded in the window and set") << "zarnel to load";
}

void TestFrmZarnelProfiles::zarnelAndTheWindowTakeEachOthersProfiles()
{
    QFETCH(QString, way);
    ZarnelBench &b = *m_bench;
    const QString path = m_folder->filePath(QStringLiteral("modem.json"));
    m_paths->answer = path;
    // The first modem holds Other; then a second one, at its start-up settings, takes it.
    if (way == QLatin1String("window to zarnel")) {
        QVERIFY(enterSettingMode(Other));
        // The window saves the profile of Other; the modem is then set to StartUp and zarnel
        // applies the file, which must exit with code 0.
        action(*b.form, "actSaveProfile")->trigger();
        QVERIFY(b.click(b.form->cmdClose));
        b.setModem(StartUp);
        const ZarnelRun apply =
            RunZarnel({QStringLiteral("apply"), path, QStringLiteral("-p"), Port});
        QVERIFY2(apply.finished && apply.exitCode == 0, qPrintable(apply.err));
    } else {
        QVERIFY(enterSettingMode(Other));
        QVERIFY(b.click(b.form->cmdClose));
        // zarnel reads the first modem as JSON, and its output becomes the profile file.
        const ZarnelRun read = RunZarnel(
            {QStringLiteral("read"), QStringLiteral("-p"), Port, QStringLiteral("--json")});
        QVERIFY2(read.finished && read.exitCode == 0, qPrintable(read.err));
        QVERIFY(writeFile(path, read.out.toUtf8()));
        b.setModem(StartUp);
        QVERIFY(b.open());
        QVERIFY(b.click(b.form->cmdSetting));
        // The window starts from StartUp, so the profile has every field to change.
        QCOMPARE(b.settingLists(), ListsFor(StartUp));
        if (way == QLatin1String("zarnel to apply")) {
            action(*b.form, "actApplyProfile")->trigger();
        } else {
            // Each Set button reads every list back from the modem: loaded again before each.
            for (QAbstractButton *set :
                 {b.form->cmdSetMode, b.form->cmdSetBD, b.form->cmdSetCH, b.form->cmdSetPN}) {
                action(*b.form, "actLoadProfile")->trigger();
                QVERIFY(b.click(set));
            }
        }
        // The apply path shows this success message; it is removed so that only unexpected
        // messages are left for the check below.
        b.messages.messages.removeAll(
            QStringLiteral("The Zarnel took the settings of %1.\r\nWritten: FM=D, BD=8, CH=5, "
                           "PN=A.")
                .arg(path));
    }
    QVERIFY2(b.messages.messages.isEmpty(), qPrintable(b.messages.messages.join('\n')));
    // In every way the modem ends holding Other.
    QCOMPARE(workingSettings(b), Other);
}

void TestFrmZarnelProfiles::saveRefusals_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("file"); // under the test's folder
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("message");

    // The reply lacks BD, so the save is refused before any dialog and no file is written.
    QTest::newRow("a field missing from the reply")
        << "missing-label=BD"
        << "p.json" << false
        << "The settings last read from the Zarnel are not complete: there is no profile to "
           "save.\r\nPress Read Status, then save the profile.";
    // The dialog is asked and answered with a path in a folder that does not exist, and the
    // message begins with that path.
    QTest::newRow("a folder that does not exist")
        << "none"
        << "gone/p.json" << true << "The profile %1 was not saved:\r\n";
}

void TestFrmZarnelProfiles::saveRefusals()
{
    QFETCH(QString, fault);
    QFETCH(QString, file);
    QFETCH(bool, dialog);
    QFETCH(QString, message);
    ZarnelBench &b = *m_bench;
    QVERIFY(b.start(true).isEmpty());
    b.setModem(StartUp, fault);
    QVERIFY(b.open());
    QVERIFY(b.click(b.form->cmdSetting));
    QVERIFY(b.form->famSetting->isVisible());
    // Read Status may already have reported on the reply, so only the save's message is counted.
    b.messages.messages.clear(); // what Read Status said of the reply

    m_paths->answer = m_folder->filePath(file);
    action(*b.form, "actSaveProfile")->trigger();
    QCOMPARE(m_paths->asked.size(), dialog ? 1 : 0);
    QCOMPARE(b.messages.messages.size(), 1);
    QVERIFY2(b.messages.messages[0].startsWith(
                 QString(message).replace(QStringLiteral("%1"), m_paths->answer)),
             qPrintable(b.messages.messages[0]));
    // Neither refusal leaves a file behind.
    QVERIFY(!QFile::exists(m_paths->answer));
}

void TestFrmZarnelProfiles::shortcutsWorkInSettingModeOnly_data()
{
    QTest::addColumn<bool>("settingMode");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("dialogs"); // profile dialogs asked for

    QTest::newRow("setting mode, Ctrl+S") << true << QKeySequence(Qt::CTRL | Qt::Key_S) << 1;
    QTest::newRow("setting mode, Ctrl+O") << true << QKeySequence(Qt::CTRL | Qt::Key_O) << 1;
    // In test mode the setting frame's shortcuts must ask no dialog.
    QTest::newRow("test mode, Ctrl+S") << false << QKeySequence(Qt::CTRL | Qt::Key_S) << 0;
    QTest::newRow("test mode, Ctrl+O") << false << QKeySequence(Qt::CTRL | Qt::Key_O) << 0;
}

void TestFrmZarnelProfiles::shortcutsWorkInSettingModeOnly()
{
    QFETCH(bool, settingMode);
    QFETCH(QKeySequence, keys);
    QFETCH(int, dialogs);
    ZarnelBench &b = *m_bench;
    if (settingMode) {
        QVERIFY(enterSettingMode(StartUp));
    } else {
        QVERIFY(b.start(false).isEmpty());
        b.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(b.form.get()));
        QVERIFY(b.enterTestMode());
    }
    frmZarnel &f = *b.form;
    // Focus goes to a control of the frame in use, so the key press lands where a user's would.
    QWidget *focus = settingMode ? static_cast<QWidget *>(f.cboSetBaudrate) : f.txtString;
    focus->setFocus();
    // The sequence holds one combination, and its key and modifiers are pressed.
    QTest::keyClick(focus, keys[0].key(), keys[0].keyboardModifiers());
    QCOMPARE(m_paths->asked.size(), dialogs);
}

void TestFrmZarnelProfiles::frameMenuByKeyboardAndMouse_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("Shift+F10 in a list") << "shift+f10";
    // The menu key reaches the focused control as a context menu request from the keyboard.
    QTest::newRow("the menu key on a button") << "menu key";
    QTest::newRow("right click on the frame") << "right click";
}

void TestFrmZarnelProfiles::frameMenuByKeyboardAndMouse()
{
    QFETCH(QString, how);
    QVERIFY(enterSettingMode(StartUp));
    frmZarnel &f = *m_bench->form;

    // The menu that opens, as a screen reader hears each item: its name and shortcut, and a
    // description of what it does.
    QStringList items;
    QStringList undescribed;
    // A zero-delay timer set before the request; when it runs it reads whatever popup is active.
    // If none is, items stays empty and the comparison below fails.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; accessible && i < accessible->childCount(); ++i) {
            const QAccessibleInterface *item = accessible->child(i);
            items << item->text(QAccessible::Name) + QLatin1Char('|') +
                         item->text(QAccessible::Accelerator);
            // An item counts as described only when its description is longer than its name.
            if (item->text(QAccessible::Description).size() <= item->text(QAccessible::Name).size())
                undescribed << item->text(QAccessible::Name);
        }
        // Closing the menu lets the request return so the test can go on.
        menu->close();
    });
    if (how == QLatin1String("shift+f10")) {
        f.cboSetChannel->setFocus();
        QTest::keyClick(f.cboSetChannel, Qt::Key_F10, Qt::ShiftModifier);
    } else if (how == QLatin1String("menu key")) {
        f.cmdDiag->setFocus();
        const QPoint centre = f.cmdDiag->rect().center();
        // A keyboard context-menu event on the Diag button, like the one the menu key sends.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, centre,
                                  f.cmdDiag->mapToGlobal(centre));
        QApplication::sendEvent(f.cmdDiag, &request);
    } else {
        // Between the frames of the setting groups.
        const QPoint gap = f.Frame9->geometry().bottomLeft() + QPoint(2, 2);
        // The point is checked to fall on no child, so the request is handled by the frame itself.
        QVERIFY(!f.famSetting->childAt(gap));
        QContextMenuEvent request(QContextMenuEvent::Mouse, gap, f.famSetting->mapToGlobal(gap));
        QApplication::sendEvent(f.famSetting, &request);
    }
    QVERIFY2(undescribed.isEmpty(), qPrintable(undescribed.join(", ")));
    QCOMPARE(items, QStringList({QStringLiteral("Save these settings as a profile\u2026|Ctrl+S"),
                                 QStringLiteral("Load a profile\u2026|Ctrl+O"),
                                 QStringLiteral("Apply a profile to the Zarnel\u2026|Alt+A")}));
}

void TestFrmZarnelProfiles::menuIsLockedDuringAnExchange_data()
{
    QTest::addColumn<bool>("apply"); // else Read Status
    QTest::addColumn<QByteArray>("line");

    // line is what follows the two earlier queries: Read Status sends one query, while Apply sends
    // a query, the write and a second query.
    QTest::newRow("Read Status") << false << QByteArray("L\r");
    QTest::newRow("Apply") << true << QByteArray("L\rCH=A\rL\r");
}

void TestFrmZarnelProfiles::menuIsLockedDuringAnExchange()
{
    QFETCH(bool, apply);
    QFETCH(QByteArray, line);
    QVERIFY(enterSettingMode(StartUp));
    ZarnelBench &b = *m_bench;
    frmZarnel &f = *b.form;
    QTRY_COMPARE(b.received(), QByteArray("L\rL\r"));
    m_paths->answer = m_folder->filePath(QStringLiteral("profile.json"));
    QVERIFY(writeFile(m_paths->answer, R"({"settings":{"channel":"A"}})"));
    // Apply asks one dialog of its own; Read Status asks none.
    const qsizetype dialogs = apply ? 1 : 0;

    // While the window waits for the modem's answer to the (last) status query: the items
    // are unusable, and their shortcuts start nothing.
    QList<bool> enabledMeanwhile;
    // The callback runs at that status query, the first for Read Status and the second for Apply,
    // which in each exchange is the last one.
    OnStatusQuery meanwhile(b.sim.engine(), apply ? 2 : 1, [&] {
        for (const char *name : {"actSaveProfile", "actLoadProfile", "actApplyProfile"})
            enabledMeanwhile << action(f, name)->isEnabled();
        // Both shortcuts, pressed while the items are locked, must ask no dialog, which the count
        // below checks.
        QTest::keyClick(f.cboSetChannel, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(f.cboSetChannel, Qt::Key_S, Qt::ControlModifier);
    });
    if (apply)
        action(f, "actApplyProfile")->trigger();
    else
        QVERIFY(b.click(f.cmdDiag));
    // All three items were disabled at that moment.
    QCOMPARE(enabledMeanwhile, QList<bool>({false, false, false}));
    QCOMPARE(m_paths->asked.size(), dialogs);
    QTRY_COMPARE(b.received(), "L\rL\r" + line);
    // Once the answer is in, every item is usable again.
    for (const char *name : {"actSaveProfile", "actLoadProfile", "actApplyProfile"})
        QVERIFY(action(f, name)->isEnabled());
}

QTEST_MAIN(TestFrmZarnelProfiles)
#include "tst_frmzarnel_profiles.moc"
