// What a set (and its save) comes to, as the word in the JSON and the log, and as zarnel's
// exit status: every combination of the settings' outcome and the save's.

#include "commandhints.h"
#include "exitcodes.h"
#include "setreport.h"

#include <QtTest>

using Outcome = ZarnelSession::Outcome;
// Lets Outcome values travel through the QVariant-backed test data columns, because
// addColumn<Outcome> and QFETCH need the type registered.
Q_DECLARE_METATYPE(ZarnelSession::Outcome)

class TestSetReport : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the set's outcome, whether a save was asked, the save's outcome, and the word
    // and exit status expected. Read down the rows: 0 is verified, 1 an answer that was not the
    // one wanted, 3 a port error, 4 no answer and 130 an interruption, whichever of the two steps
    // it came from.
    void wordAndExitStatus_data()
    {
        QTest::addColumn<Outcome>("set");
        QTest::addColumn<bool>("saveAsked");
        QTest::addColumn<Outcome>("save");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("exitStatus");

        // NoAnswer on its own would mean exit 4, so rows such as "not taken, save asked" also
        // prove that an untried save is ignored: they expect 1, not 4.
        const Outcome unused = Outcome::NoAnswer; // a save that was never tried
        // clang-format off
        QTest::newRow("verified, no save")       << Outcome::Ok << false << unused << "verified" << 0;
        QTest::newRow("verified and saved")      << Outcome::Ok << true << Outcome::Ok << "verified" << 0;
        QTest::newRow("save refused")            << Outcome::Ok << true << Outcome::NotVerified << "save refused" << 1;
        // Once the set is Ok, the save's own outcome picks the status. No answer gives 4, while a
        // wrong answer in the next row gives 1, though both read "save not confirmed".
        QTest::newRow("save unanswered")         << Outcome::Ok << true << Outcome::NoAnswer << "save not confirmed" << 4;
        QTest::newRow("save answered otherwise") << Outcome::Ok << true << Outcome::BadReply << "save not confirmed" << 1;
        QTest::newRow("port gone at the save")   << Outcome::Ok << true << Outcome::PortError << "port error" << 3;
        QTest::newRow("interrupted at the save") << Outcome::Ok << true << Outcome::Interrupted << "interrupted" << 130;
        QTest::newRow("not taken, save asked")   << Outcome::NotVerified << true << unused << "not verified" << 1;
        QTest::newRow("no answer")               << Outcome::NoAnswer << false << unused << "no answer" << 4;
        QTest::newRow("bad reply")               << Outcome::BadReply << true << unused << "bad reply" << 1;
        QTest::newRow("port gone")               << Outcome::PortError << true << unused << "port error" << 3;
        QTest::newRow("interrupted")             << Outcome::Interrupted << true << unused << "interrupted" << 130;
        // A save outcome left over from elsewhere never counts when no save was asked.
        QTest::newRow("no save asked, stale save") << Outcome::Ok << false << Outcome::PortError << "verified" << 0;
        // clang-format on
    }
    void wordAndExitStatus()
    {
        QFETCH(Outcome, set);
        QFETCH(bool, saveAsked);
        QFETCH(Outcome, save);
        QFETCH(QString, word);
        QFETCH(int, exitStatus);
        SetOutcome o;
        o.result.outcome = set;
        o.saveAsked = saveAsked;
        o.save.outcome = save;
        // saved is filled the way a real run would set it: only when a save was asked and both
        // steps were Ok. In the stale row saveAsked is false, so saved is false and the PortError
        // must reach neither the word nor the status.
        o.saved = saveAsked && set == Outcome::Ok && save == Outcome::Ok;
        QCOMPARE(ResultWord(o), word);
        QCOMPARE(ExitStatus(o), exitStatus);
    }

    // The lines for people: "verified" only for a value that a read-back showed; a modem
    // never read says so instead of claiming it had nothing to write.
    void linesForPeople_data()
    {
        QTest::addColumn<Outcome>("before");
        QTest::addColumn<Outcome>("after");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<bool>("mismatch");
        QTest::addColumn<QStringList>("lines");

        // The session is never opened, so the port name between the parentheses is empty and the
        // speed shown is 9600.
        const QString port = QStringLiteral(" () at 9600 baud: ");
        // clang-format off
        QTest::newRow("written, read back") << Outcome::Ok << Outcome::Ok << QStringList{"CH=A"} << false
            << QStringList{port + "wrote CH=A", "channel    0 -> A  verified"};
        QTest::newRow("read back otherwise") << Outcome::Ok << Outcome::Ok << QStringList{"CH=A"} << true
            << QStringList{port + "wrote CH=A", "channel    0 -> 0  NOT TAKEN"};
        QTest::newRow("not read back") << Outcome::Ok << Outcome::PortError << QStringList{"CH=A"} << false
            << QStringList{port + "wrote CH=A", "channel    0 -> A  not read back"};
        QTest::newRow("interrupted before the read-back") << Outcome::Ok << Outcome::Interrupted << QStringList{} << false
            << QStringList{port + "nothing to write, the modem has these settings", "channel    0 -> A  not read back"};
        QTest::newRow("never read") << Outcome::PortError << Outcome::NoAnswer << QStringList{} << false
            << QStringList{port + "the settings were not read, nothing written"};
        // clang-format on
    }
    void linesForPeople()
    {
        QFETCH(Outcome, before);
        QFETCH(Outcome, after);
        QFETCH(QStringList, written);
        QFETCH(bool, mismatch);
        QFETCH(QStringList, lines);
        SetOutcome o;
        // The dereference assumes the text parses. The asked value A is what the lines show
        // wherever the modem was not read back.
        o.asked = {*zarnel::ParseAssignment(QStringLiteral("channel=A")).assignment};
        o.result.before.outcome = before;
        // Four fields, with the channel third at 0. In the read-back it becomes 10, shown as A, or
        // stays 0 in the mismatch row, which then prints "0 -> 0  NOT TAKEN".
        o.result.before.fields = {9, 4, 0, 0};
        o.result.after.outcome = after;
        // Read-back fields are filled only when the read-back succeeded. Otherwise the channel
        // line falls back on the asked value and says it was not read back.
        if (after == Outcome::Ok)
            o.result.after.fields = {9, 4, qint16(mismatch ? 0 : 10), 0};
        o.result.written = written;
        if (mismatch)
            o.result.mismatches = {
                {QStringLiteral("channel"), QStringLiteral("A"), QStringLiteral("0")}};
        // The overall result is the first failure in the order read, read-back, mismatch. For
        // "never read" it is PortError, and only the one line about nothing written is expected.
        o.result.outcome = before != Outcome::Ok  ? before
                           : after != Outcome::Ok ? after
                           : mismatch             ? Outcome::NotVerified
                                                  : Outcome::Ok;
        const ZarnelSession session; // never opened: no port name, no device
        QCOMPARE(SetLines(session, o), lines);
    }

    // The session's advice in the command line's words, where it asks for them; in the
    // problem of a set and of its save alike.
    void commandHints_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<ZarnelSession::Hint>("hint");
        QTest::addColumn<QString>("told");
        QTest::newRow("find the modem")
            << "COM1 at 9600 baud: no modem answered within 800 ms. Wire SET to GND and reset "
               "the modem so that it is in configuration mode, or check the port and the speed."
            << ZarnelSession::Hint::FindTheModem
            << "COM1 at 9600 baud: no modem answered within 800 ms. Wire SET to GND and reset "
               "the modem so that it is in configuration mode, or check the port and the speed "
               "(-p, -b); zarnel scan finds where a modem answers.";
        QTest::newRow("read what it kept")
            << "Reset the modem with SET wired and read it to see what it kept."
            << ZarnelSession::Hint::ReadWhatItKept
            << "Reset the modem with SET wired and read it to see what it kept (zarnel read).";
        QTest::newRow("no hint") << "COM1 at 9600 baud: the reply was cut off."
                                 << ZarnelSession::Hint::None
                                 << "COM1 at 9600 baud: the reply was cut off.";
    }
    void commandHints()
    {
        QFETCH(QString, message);
        QFETCH(ZarnelSession::Hint, hint);
        QFETCH(QString, told);
        // The same message and hint are checked three ways: the hint text on its own, as the
        // problem of a failed set, and as the problem of a failed save, which adds that the
        // settings had verified.
        QCOMPARE(WithCommandHints(message, hint), told);

        // A set that failed at the read: its message, with the hints added, is the whole problem.
        SetOutcome before;
        before.result.outcome = Outcome::NoAnswer;
        before.result.message = message;
        before.result.hint = hint;
        QCOMPARE(SetProblem(before), told);

        // The set itself is Ok and a save was asked, so SetProblem reports the save's message and
        // hint.
        SetOutcome save;
        save.result.outcome = Outcome::Ok;
        save.saveAsked = true;
        save.save.outcome = Outcome::NoAnswer;
        save.save.message = message;
        save.save.hint = hint;
        QCOMPARE(SetProblem(save), told + " (the settings had verified)");
    }
};

// Runs the slots under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSetReport)
#include "tst_setreport.moc"
