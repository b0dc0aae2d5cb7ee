// What a set (and its save) comes to, as the word in the JSON and the log, and as zarnel's
// exit status: every combination of the settings' outcome and the save's.

#include "exitcodes.h"
#include "setreport.h"

#include <QtTest>

using Outcome = ZarnelSession::Outcome;
Q_DECLARE_METATYPE(ZarnelSession::Outcome)

class TestSetReport : public QObject
{
    Q_OBJECT

private slots:
    void wordAndExitStatus_data()
    {
        QTest::addColumn<Outcome>("set");
        QTest::addColumn<bool>("saveAsked");
        QTest::addColumn<Outcome>("save");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("exitStatus");

        const Outcome unused = Outcome::NoAnswer; // a save that was never tried
        // clang-format off
        QTest::newRow("verified, no save")       << Outcome::Ok << false << unused << "verified" << 0;
        QTest::newRow("verified and saved")      << Outcome::Ok << true << Outcome::Ok << "verified" << 0;
        QTest::newRow("save refused")            << Outcome::Ok << true << Outcome::NotVerified << "save refused" << 1;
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
        o.saved = saveAsked && set == Outcome::Ok && save == Outcome::Ok;
        QCOMPARE(ResultWord(o), word);
        QCOMPARE(ExitStatus(o), exitStatus);
    }
};

QTEST_GUILESS_MAIN(TestSetReport)
#include "tst_setreport.moc"
