// The soak: the main window driven through every mode in a seeded random order for a bounded
// time, against a simulated Zarnel that misbehaves in every way it can. No crash, every
// handler within its bound, the window always in a state of its state tables, only the
// message boxes a step can cause, and memory flat.
//
//   SETZARNEL_SOAK_SECONDS        how long (default 20)
//   SETZARNEL_SOAK_SEED           replays a run (default: a new seed, printed)
//   SETZARNEL_SOAK_STEPS          stops after this many steps as well
//   SETZARNEL_SOAK_MARGIN_MS      allowed beyond each handler's own waits (default 1000)
//   SETZARNEL_SOAK_HANG_SECONDS   no progress for this long ends the process (default 60)
//   SETZARNEL_SOAK_GROWTH_KB      resident memory growth allowed (default 20480)
//   SETZARNEL_SOAK_HEAP_GROWTH_KB heap in use growth allowed, judged on runs of 5 minutes
//                                 and more (default 512)
//   SETZARNEL_SOAK_ACTIONS        only these actions, by the names in the summary (for
//                                 narrowing a fault down; default all)
//
// scripts/soak.sh runs the long one.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "heapgauge.h"
#include "residentmemory.h"
#include "soakrun.h"
#include "watchdog.h"
#include "windowstate.h"

#include "messagekinds.h"
#include "privateruntime.h"

#include <QDialog>
#include <QPixmapCache>

// Table-driven checks of the soak's judges come first: WindowStateProblems against a window broken
// on purpose, ClassifyMessage against sample message texts, HeapGrowthProblem against made-up heap
// figures, and SettledHeapKb against a pixmap held only by QPixmapCache. The soak slot then reads
// its options from the environment, drives a SoakRun step by step under a Watchdog, and fails at
// the first problem a step reports. It samples resident memory and the settled heap once the
// warm-up has passed and again at the end. Growth is judged only where the figures exist and mean
// something: never under AddressSanitizer, and for the heap only on long runs without glibc's
// per-thread caches.
class TestSoak : public QObject
{
    Q_OBJECT

public:
    // QTest calls this before the application object exists, so the timeout set here is read in
    // time. It is the soak's length plus 300 s, counting at least 20 s: with
    // SETZARNEL_SOAK_SECONDS unset the value read is 0, giving (20 + 300) * 1000 = 320000 ms; with
    // 3600 it gives 3900000 ms. An explicitly set QTEST_FUNCTION_TIMEOUT is left as it is.
    static void initMain()
    {
        UsePrivateRuntimeFolder();
        // QtTest ends any test function after five minutes unless told otherwise.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
            const qint64 seconds = qEnvironmentVariableIntValue("SETZARNEL_SOAK_SECONDS");
            qputenv("QTEST_FUNCTION_TIMEOUT",
                    QByteArray::number((qMax<qint64>(seconds, 20) + 300) * 1000));
        }
    }

private slots:
    void windowStateRulesCatchBrokenStates_data();
    void windowStateRulesCatchBrokenStates();
    void messageKinds_data();
    void messageKinds();
    void heapGrowthJudged_data();
    void heapGrowthJudged();
    void settledHeapLeavesOutThePixmapCache();
    void soak();
};

namespace {

// A variable that is unset or does not parse as a whole number yields the fallback; an explicit
// "0" yields 0, which for SETZARNEL_SOAK_STEPS means no step limit.
qint64 EnvNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

#if defined(__SANITIZE_ADDRESS__)
// Freed memory waits in AddressSanitizer's quarantine, so resident memory grows without a
// leak; LeakSanitizer checks for leaks in that build instead.
constexpr bool MemoryIsMeasurable = false;
#else
constexpr bool MemoryIsMeasurable = true;
#endif

// What the two text boxes may hold per character: the text (2 bytes), its row index and
// the spare capacity of a growing string.
constexpr qint64 BytesPerBoxedChar = 8;

// A shorter run is mostly warm-up: its heap figures are reported, not judged.
constexpr qint64 HeapJudgedFromSeconds = 300;

// Each value but None names one way of putting the shown window into a state its state tables
// should reject.
enum class Breakage {
    None,
    BothFrames,
    SettingFrameWithItsButton,
    CloseWithPortClosed,
    FrameWithPortClosed,
    RepeatingWithSendEnabled,
    SettingButtonDisabled,
    DialogLeftOpen,
    ConnectedControls,
};

} // namespace

// Each row pairs a breakage with whether a lost device may explain the state, and a piece of text
// the report must contain. The last two rows set up the same connected-controls state: it is a
// problem with no loss possible, and consistent once a loss is possible.
void TestSoak::windowStateRulesCatchBrokenStates_data()
{
    QTest::addColumn<Breakage>("breakage");
    QTest::addColumn<bool>("lossPossible");
    QTest::addColumn<QString>("problem"); // a part of the report; empty: consistent

    QTest::newRow("start-up") << Breakage::None << false << "";
    QTest::newRow("both frames shown") << Breakage::BothFrames << false << "no mode row";
    QTest::newRow("setting frame with Set the Zarnel enabled")
        << Breakage::SettingFrameWithItsButton << false << "no mode row";
    QTest::newRow("Close enabled with the port closed")
        << Breakage::CloseWithPortClosed << false << "controls not disconnected";
    QTest::newRow("test frame with the port closed")
        << Breakage::FrameWithPortClosed << false << "a mode frame is shown";
    QTest::newRow("repeating with Send enabled")
        << Breakage::RepeatingWithSendEnabled << false << "no repetition row";
    QTest::newRow("Read Status left disabled")
        << Breakage::SettingButtonDisabled << false << "setting buttons left disabled";
    QTest::newRow("dialog left open") << Breakage::DialogLeftOpen << false << "left open";
    QTest::newRow("connected controls, port closed, no loss")
        << Breakage::ConnectedControls << false << "without Close or a lost device";
    QTest::newRow("connected controls after a loss") << Breakage::ConnectedControls << true << "";
}

void TestSoak::windowStateRulesCatchBrokenStates()
{
    QFETCH(Breakage, breakage);
    QFETCH(bool, lossPossible);
    QFETCH(QString, problem);
    // A fresh window per row, so one row's breakage never carries into the next.
    frmZarnel f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Declared outside the switch so that it is still alive, and shown, when the window's state is
    // judged; it is shown only in the DialogLeftOpen row.
    QDialog dialog;

    switch (breakage) {
    case Breakage::None:
        break;
    case Breakage::BothFrames:
        f.famSetting->setVisible(true);
        f.famTransmit->setVisible(true);
        break;
    case Breakage::SettingFrameWithItsButton:
        f.famSetting->setVisible(true);
        break;
    case Breakage::CloseWithPortClosed:
        f.cmdClose->setEnabled(true);
        break;
    case Breakage::FrameWithPortClosed:
        f.famTransmit->setVisible(true);
        f.cmdTransmit->setEnabled(false);
        break;
    case Breakage::RepeatingWithSendEnabled:
        f.cmdAutoSend->setEnabled(false);
        // Running the repeat timer while Auto send is disabled is what makes the state a
        // repetition with Send still enabled.
        f.Timer1.setEnabled(true);
        break;
    case Breakage::SettingButtonDisabled:
        f.cmdDiag->setEnabled(false);
        break;
    case Breakage::DialogLeftOpen:
        dialog.show();
        break;
    case Breakage::ConnectedControls:
        f.cboCOM->setEnabled(false);
        f.cboBaudrate->setEnabled(false);
        f.cmdOpen->setEnabled(false);
        f.cmdClose->setEnabled(true);
        break;
    }
    const QStringList problems = WindowStateProblems(f, lossPossible);
    // The repeat timer is switched off again once the problems have been read, so the broken
    // repetition does not go on running after the row.
    f.Timer1.setEnabled(false);
    // An empty expected problem means the report must be empty; otherwise the joined report only
    // has to contain the expected text, so other problems may appear alongside it.
    if (problem.isEmpty())
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    else
        QVERIFY2(problems.join('\n').contains(problem), qPrintable(problems.join('\n')));
}

// Each row pairs a message box text with the kind the classifier must give it. The "lost, before
// Close" row mentions a lost device yet counts as PortNotOpen, and text matching no kind falls to
// Unknown.
void TestSoak::messageKinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MessageKind>("kind");

    QTest::newRow("port not open")
        << "COM port not open.\r\nPlease open COM port." << MessageKind::PortNotOpen;
    QTest::newRow("stale link") << "COM4 (/dev/pts/7): the device is gone (its link in "
                                   "/run/user/0/setzarnel is stale)"
                                << MessageKind::OpenFailed;
    QTest::newRow("no such port") << "COM4: no such serial port. Ports found: none"
                                  << MessageKind::OpenFailed;
    QTest::newRow("disconnected")
        << "COM4 (/dev/pts/7): the device was disconnected. The port has been closed."
        << MessageKind::PortLost;
    QTest::newRow("device failed") << "COM4 (/dev/pts/7): the device failed (Input/output "
                                      "error). The port has been closed."
                                   << MessageKind::PortLost;
    QTest::newRow("status timeout") << "The Zarnel sent no complete status reply within 1075 "
                                       "ms.\r\nThe lists are unchanged."
                                    << MessageKind::StatusTimeout;
    QTest::newRow("status unreadable") << "The Zarnel's status reply could not be read "
                                          "completely:\r\nBD= is missing"
                                       << MessageKind::StatusUnreadable;
    QTest::newRow("interval") << "The interval must be a number of milliseconds from 1 to 32767."
                              << MessageKind::IntervalRefused;
    QTest::newRow("lost, before Close") << "COM4 (/dev/pts/7) was closed when its device was "
                                           "lost.\r\nPress Close, then Open once the device is "
                                           "back."
                                        << MessageKind::PortNotOpen;
    QTest::newRow("saved") << "The Zarnel saved its settings and left configuration mode.\r\n"
                              "Remove the SET wire and reset the Zarnel."
                           << MessageKind::SaveConfirmed;
    QTest::newRow("save refused") << "The Zarnel refused to save (it answered \"ERR\"): nothing "
                                     "was saved, and it is still in configuration mode.\r\n..."
                                  << MessageKind::SaveNotConfirmed;
    QTest::newRow("save not confirmed") << "The Zarnel did not confirm the save (no answer "
                                           "within 1075 ms, not \"OK\"): ..."
                                        << MessageKind::SaveNotConfirmed;
    QTest::newRow("setting refused") << "The Zarnel did not take the setting:\r\nChannel: sent "
                                        "\"A\", read \"0\""
                                     << MessageKind::SettingRefused;
    QTest::newRow("entry") << "Choose an entry in the Channel list, then press Set."
                           << MessageKind::EntryMissing;
    QTest::newRow("nothing came back")
        << "Nothing came back from COM4 (/dev/pts/7) at 9600 baud, nor at the other PC "
           "speeds.\r\nThe Zarnel may have no power, be on another port, or be connected "
           "with the wrong cable."
        << MessageKind::NothingCameBack;
    QTest::newRow("anything else") << "Something went wrong" << MessageKind::Unknown;
}

void TestSoak::messageKinds()
{
    QFETCH(QString, text);
    QFETCH(MessageKind, kind);
    // Comparing the kind names rather than the values makes a mismatch print as two readable
    // names.
    QCOMPARE(MessageKindName(ClassifyMessage(text)), MessageKindName(kind));
}

// All rows are judged against an allowance of 512 kB: 4100 to 4612 kB is growth of exactly 512 and
// passes, while 4613 kB is 513 and fails. New windows and text box growth may explain extra growth
// up to a point, and a negative text box figure, where the boxes were emptied, does not make room
// for other growth.
void TestSoak::heapGrowthJudged_data()
{
    QTest::addColumn<qint64>("warmKb");
    QTest::addColumn<qint64>("endKb");
    QTest::addColumn<qint64>("newWindows");
    QTest::addColumn<qint64>("boxedCharsKb");
    QTest::addColumn<bool>("passes");

    // Allowed: 512 kB.
    QTest::newRow("flat") << qint64(4100) << qint64(4100) << qint64(0) << qint64(0) << true;
    QTest::newRow("shrunk") << qint64(4100) << qint64(3900) << qint64(0) << qint64(0) << true;
    QTest::newRow("at the bound") << qint64(4100) << qint64(4612) << qint64(0) << qint64(0) << true;
    QTest::newRow("past the bound")
        << qint64(4100) << qint64(4613) << qint64(0) << qint64(0) << false;
    QTest::newRow("new windows explain it")
        << qint64(4100) << qint64(4900) << qint64(100) << qint64(0) << true;
    QTest::newRow("new windows explain only part")
        << qint64(4100) << qint64(5100) << qint64(100) << qint64(0) << false;
    QTest::newRow("text boxes explain it")
        << qint64(4100) << qint64(6100) << qint64(0) << qint64(1600) << true;
    QTest::newRow("emptied text boxes excuse nothing")
        << qint64(4100) << qint64(4700) << qint64(0) << qint64(-900) << false;
}

void TestSoak::heapGrowthJudged()
{
    QFETCH(qint64, warmKb);
    QFETCH(qint64, endKb);
    QFETCH(qint64, newWindows);
    QFETCH(qint64, boxedCharsKb);
    QFETCH(bool, passes);
    const HeapFigures heap{warmKb, endKb, newWindows, boxedCharsKb};
    const QString problem = HeapGrowthProblem(heap, 512);
    QCOMPARE(problem.isEmpty(), passes);
    // A failing report must quote the judged growth figure, the same number the soak prints at its
    // end.
    if (!passes)
        QVERIFY2(problem.contains(QString::number(JudgedHeapGrowthKb(heap))), qPrintable(problem));
}

// The settled heap figure must leave out what QPixmapCache alone holds, or a cache filling up
// during the soak would pass for a leak.
void TestSoak::settledHeapLeavesOutThePixmapCache()
{
    // A negative reading means the allocator does not report the heap in use, so nothing here
    // could be measured.
    if (HeapInUseKb() < 0)
        QSKIP("the heap in use cannot be read with this allocator");
    const qint64 before = SettledHeapKb();
    {
        // 4 MB that only the cache holds on to.
        QPixmap picture(1024, 1024);
        // 1024 × 1024 pixels at 4 bytes each are about 4096 kB, hence the 3500 kB lower bound
        // checked below.
        picture.fill(Qt::darkCyan);
        QVERIFY(QPixmapCache::insert(QStringLiteral("soak-settled-heap"), picture));
    }
    QPixmap cached;
    QVERIFY(QPixmapCache::find(QStringLiteral("soak-settled-heap"), &cached));
    // Dropping the copy found in the cache leaves the cache as the only holder of the picture.
    cached = QPixmap();
    const qint64 held = HeapInUseKb();
    QVERIFY2(held - before >= 3500, qPrintable(QStringLiteral("%1 kB").arg(held - before)));
    // The plain reading still counts the picture, while the settled one must come back to within
    // 512 kB of where it started.
    const qint64 settled = SettledHeapKb();
    QVERIFY2(settled - before < 512, qPrintable(QStringLiteral("%1 kB").arg(settled - before)));
}

void TestSoak::soak()
{
    SoakOptions options;
    options.seconds = EnvNumber("SETZARNEL_SOAK_SECONDS", 20);
    // The new seed is shifted right by one bit so that it fits a positive qint64; the printed
    // value can then be given back through SETZARNEL_SOAK_SEED, which EnvNumber parses with
    // toLongLong.
    options.seed = quint64(
        EnvNumber("SETZARNEL_SOAK_SEED", qint64(QRandomGenerator::system()->generate64() >> 1)));
    options.maxSteps = EnvNumber("SETZARNEL_SOAK_STEPS", 0);
    options.marginMs = int(EnvNumber("SETZARNEL_SOAK_MARGIN_MS", 1000));
    // A comma-separated list with empty entries dropped; an unset variable gives an empty list,
    // which per SoakOptions takes every action.
    options.actions =
        qEnvironmentVariable("SETZARNEL_SOAK_ACTIONS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int hangSeconds = int(EnvNumber("SETZARNEL_SOAK_HANG_SECONDS", 60));
    const qint64 growthKb = EnvNumber("SETZARNEL_SOAK_GROWTH_KB", 20 * 1024);
    const qint64 heapGrowthKb = EnvNumber("SETZARNEL_SOAK_HEAP_GROWTH_KB", 512);
    qInfo("soak: seed %llu, %lld s, %s steps, margin %d ms (replay with "
          "SETZARNEL_SOAK_SEED=%llu)",
          options.seed, options.seconds,
          options.maxSteps > 0 ? qPrintable(QString::number(options.maxSteps)) : "unlimited",
          options.marginMs, options.seed);

    SoakRun run(options);
    const QString error = run.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The lambda captures by reference and builds its report at each beat, so a hang reports the
    // step that did not end together with the steps before it.
    Watchdog watchdog(hangSeconds);
    run.setStepWatcher([&](const QString &step) {
        watchdog.beat(QStringLiteral("seed %1, %2 did not end; the steps before it:\n%3")
                          .arg(options.seed)
                          .arg(step, run.recentSteps()));
    });

    const qint64 durationMs = options.seconds * 1000;
    // The warm-up is a quarter of the run, held between 3 s and 120 s: 20 s gives 5000 ms, while
    // 3600 s would give 900000 ms and is capped at 120000.
    const qint64 warmUpMs = qBound(qint64(3000), durationMs / 4, qint64(120000));
    // Progress is reported every twelfth of the run, but no more often than every 10 s; a 20 s run
    // reports once, at 10000 ms.
    const qint64 progressEveryMs = qMax<qint64>(10000, durationMs / 12);
    qint64 nextProgressMs = progressEveryMs;
    bool warm = false;
    qint64 warmKb = -1;
    qint64 warmHeapKb = -1;
    qint64 warmNewWindows = 0;
    qint64 warmChars = 0;
    qint64 peakKb = 0;

    // The loop ends on time, or at maxSteps when that is above zero.
    while (run.elapsedMs() < durationMs &&
           (options.maxSteps <= 0 || run.steps() < options.maxSteps)) {
        const QString problem = run.step();
        // The summary is printed before QFAIL, which returns from the slot at once and leaves the
        // memory checks unrun.
        if (!problem.isEmpty()) {
            qInfo("%s", qPrintable(run.summary()));
            QFAIL(qPrintable(QStringLiteral("seed %1, step %2: %3\nthe last steps:\n%4")
                                 .arg(options.seed)
                                 .arg(run.steps())
                                 .arg(problem, run.recentSteps())));
        }
        peakKb = qMax(peakKb, ResidentKb());
        // The warm figures are taken once, after the first step that ends past the warm-up; a run
        // that never reaches it keeps warmKb at -1, which skips the memory verdict below.
        if (!warm && run.elapsedMs() >= warmUpMs) {
            warm = true;
            warmKb = ResidentKb();
            warmHeapKb = SettledHeapKb();
            warmNewWindows = run.newWindows();
            warmChars = run.textBoxChars();
            qInfo("soak: warmed up after %lld steps, %lld s: resident %lld kB, heap in use %lld "
                  "kB, text boxes %lld characters",
                  run.steps(), run.elapsedMs() / 1000, warmKb, warmHeapKb, warmChars);
        }
        if (run.elapsedMs() >= nextProgressMs) {
            nextProgressMs += progressEveryMs;
            qInfo("soak: %lld steps, %lld s: resident %lld kB, heap in use %lld kB, %lld "
                  "widgets, text boxes %lld characters",
                  run.steps(), run.elapsedMs() / 1000, ResidentKb(), SettledHeapKb(),
                  qint64(QApplication::allWidgets().size()), run.textBoxChars());
        }
    }
    // One more beat rearms the watchdog for the final measuring and reporting, which is not part
    // of any step.
    watchdog.beat(QStringLiteral("seed %1: the soak's end did not come").arg(options.seed));

    const qint64 endKb = ResidentKb();
    const qint64 endHeapKb = SettledHeapKb();
    const qint64 endChars = run.textBoxChars();
    // Only what happened after warm-up counts: new windows since then, and text box growth turned
    // into kB at BytesPerBoxedChar, for example 200000 more characters × 8 / 1024 = 1562 kB.
    const HeapFigures heap{warmHeapKb, endHeapKb, run.newWindows() - warmNewWindows,
                           (endChars - warmChars) * BytesPerBoxedChar / 1024};
    qInfo("%s", qPrintable(run.summary()));
    qInfo("soak: seed %llu, %lld steps in %lld s; resident memory %lld kB after warm-up "
          "(%lld characters in the text boxes), %lld kB at the end (%lld characters), peak "
          "%lld kB; heap in use %lld kB after warm-up, %lld kB at the end, %lld new windows "
          "meanwhile: growth %lld kB",
          options.seed, run.steps(), run.elapsedMs() / 1000, warmKb, warmChars, endKb, endChars,
          peakKb, heap.warmKb, heap.endKb, heap.newWindows, JudgedHeapGrowthKb(heap));

    QVERIFY2(run.steps() > 0, "no step ran");
    // ResidentKb also yields a negative value when it cannot read the figure, so either figure
    // being negative stops the memory checks here.
    if (warmKb < 0 || endKb < 0) {
        qInfo("soak: memory not judged: the run ended before its warm-up, or "
              "/proc/self/status cannot be read");
        return;
    }
    if (!MemoryIsMeasurable) {
        qInfo("soak: memory not judged under AddressSanitizer (its quarantine holds freed "
              "memory)");
        return;
    }
    // Only growth of the text boxes widens the allowance, and shrinking never narrows it: with the
    // default 20480 kB and 100000 more characters, the allowance is 20480 + 781 = 21261 kB.
    const qint64 allowedKb =
        growthKb + qMax<qint64>(0, endChars - warmChars) * BytesPerBoxedChar / 1024;
    QVERIFY2(endKb - warmKb <= allowedKb,
             qPrintable(QStringLiteral("resident memory grew by %1 kB after warm-up, more than "
                                       "the %2 kB allowed")
                            .arg(endKb - warmKb)
                            .arg(allowedKb)));

    // The heap verdict needs both a run of at least HeapJudgedFromSeconds and a readable heap
    // figure at warm-up and at the end.
    if (options.seconds < HeapJudgedFromSeconds) {
        qInfo("soak: heap in use not judged: a run shorter than %lld s is mostly warm-up",
              HeapJudgedFromSeconds);
        return;
    }
    if (heap.warmKb < 0 || heap.endKb < 0) {
        qInfo("soak: heap in use not judged: the allocator does not report it");
        return;
    }
    // While glibc counts its per-thread caches as in use, the heap figure can move without any
    // leak, so it is reported but not judged.
    if (ThreadCachesCounted()) {
        qInfo("soak: heap in use not judged: glibc counts its per-thread caches as in use; "
              "run with GLIBC_TUNABLES=glibc.malloc.tcache_count=0 (scripts/soak.sh does)");
        return;
    }
    const QString heapProblem = HeapGrowthProblem(heap, heapGrowthKb);
    QVERIFY2(heapProblem.isEmpty(),
             qPrintable(QStringLiteral("seed %1: %2").arg(options.seed).arg(heapProblem)));
    qInfo("soak: heap in use flat after warm-up: growth %lld kB, within the %lld kB allowed",
          JudgedHeapGrowthKb(heap), heapGrowthKb);
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
