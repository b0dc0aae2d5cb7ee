// The modem's side of the soak: one member each for how it behaves from now on.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "soakrun.h"

#include "soakrun_p.h"

#include <QFile>
#include <iterator>

namespace {

const int LateMs[] = {60, 150, 400, 900, 1500};
const char *const Labels[] = {"FM", "BD", "CH", "PN"};

// From a click to a change at the modem, at least.
constexpr qint64 ReachMs = 300;

} // namespace

QString SoakRun::performModemHealthy(Step &)
{
    setFault(QStringLiteral("none"));
    m_noise = false;
    onModem(0, [](SimulatedZarnel &m) { m.setNoise(false); });
    return QString();
}

QString SoakRun::performModemNoise(Step &s)
{
    // Bursts of up to 8 bytes no more often than the slowest rate can carry them.
    const int interval = 40 + int(s.d.a % 260);
    s.what = QStringLiteral("modem sends noise every %1 ms").arg(interval);
    m_noise = true;
    m_spotless = false;
    onModem(0, [interval](SimulatedZarnel &m) { m.setNoise(true, interval); });
    return QString();
}

QString SoakRun::performModemLate(Step &s)
{
    const int ms = LateMs[s.d.a % std::size(LateMs)];
    s.what = QStringLiteral("modem answers %1 ms late").arg(ms);
    setFault(QStringLiteral("late=%1").arg(ms));
    return QString();
}

QString SoakRun::performModemSilent(Step &)
{
    setFault(QStringLiteral("silent"));
    return QString();
}

QString SoakRun::performModemMalformed(Step &s)
{
    const QString label = QLatin1String(Labels[s.d.b % 4]);
    const QStringList faults = {
        QStringLiteral("short"),
        QStringLiteral("long"),
        QStringLiteral("missing-label=") + label,
        QStringLiteral("bad-digit=") + label,
        QStringLiteral("lower-case"),
        QStringLiteral("reordered"),
        QStringLiteral("pieces=%1").arg(5 + s.d.b % 100),
        QStringLiteral("incomplete"),
    };
    const QString fault = faults.at(qsizetype(s.d.a % quint64(faults.size())));
    s.what = QStringLiteral("modem answers %1").arg(fault);
    setFault(fault);
    return QString();
}

QString SoakRun::performModemUnplug(Step &s)
{
    const int delay = s.d.a % 2 == 0 ? 0 : int(s.d.c % 300);
    s.what = QStringLiteral("modem unplugged after %1 ms").arg(delay);
    m_plugged = false;
    if (delay > 0 || m_bench.form->MSComm1.portOpen()) {
        ++m_lossMessagesAllowed;
        m_lossWindowSteps = 3;
    }
    onModem(delay, [](SimulatedZarnel &m) {
        const QString link = m.linkPath();
        m.unplug();
        // A pulled adapter takes its device node with it. The link would otherwise go on
        // naming /dev/pts/N, which the system hands to the next pseudo-terminal opened
        // anywhere, perhaps another test's modem. Plugging back points it at the new one.
        if (!link.isEmpty() && QFile::remove(link))
            QFile::link(link + QStringLiteral(".unplugged"), link);
    });
    return QString();
}

QString SoakRun::performModemReplug(Step &)
{
    const QString error = m_bench.sim.call(
        [](SimulatedZarnel &m) { return m.replug() ? QString() : m.errorString(); });
    if (!error.isEmpty())
        return QStringLiteral("the modem could not be plugged back: %1").arg(error);
    m_plugged = true;
    // Unplugging dropped whatever the modem was about to send and its half command.
    m_spotless = IsBenignFault(m_fault) && !m_noise;
    return QString();
}

QString SoakRun::performModemRewire(Step &s)
{
    const bool wired = s.d.a % 5 < 3;
    const int delay = s.d.b % 4 == 0 ? int(s.d.c % 300) : 0;
    // The hand moves from the mouse to the modem: what the last click wrote has reached the
    // modem, and the reset cannot leave a piece of it in the modem's command buffer.
    const qint64 sinceClick = m_lastClick.isValid() ? m_lastClick.elapsed() : ReachMs;
    if (sinceClick < ReachMs)
        QTest::qWait(int(ReachMs - sinceClick));
    s.what = QStringLiteral("modem %1 and reset after %2 ms")
                 .arg(wired ? QStringLiteral("wired") : QStringLiteral("unwired"))
                 .arg(delay);
    onModem(delay, [wired](SimulatedZarnel &m) {
        m.setWired(wired);
        m.reset();
    });
    m_spotless = IsBenignFault(m_fault) && !m_noise;
    return QString();
}
