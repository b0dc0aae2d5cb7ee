#include "linktestrun.h"

#include "linkframes.h"

#include <QEventLoop>

#include <chrono>

namespace {
constexpr qint64 Ms = 1000000;
constexpr qint64 ProgressNs = 250 * Ms;
// How far ahead of the line frames are written while the line is busy, as the system's output
// buffer holds them: enough that a late timer or a busy modem leaves no gap in a flood.
constexpr qint64 MaxLeadNs = 250 * Ms;
constexpr int MaxLeadFrames = 8;
// However much keeps arriving, the wait after the last frame ends after this many waits.
constexpr int MaxWaits = 5;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

LinkTestRun::LinkTestRun(Line &a, Line &b, const LinkTestPlan &plan, QObject *parent)
    : QObject(parent), m_a(a), m_b(b), m_plan(plan), m_wake(this)
{
    m_directions.push_back(
        std::make_unique<Direction>(Direction{&a, &b, LinkTally(plan.size, a.speed())}));
    if (plan.bothWays)
        m_directions.push_back(
            std::make_unique<Direction>(Direction{&b, &a, LinkTally(plan.size, b.speed())}));
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &LinkTestRun::step);
    for (Line *s : {&a, &b}) {
        connect(s, &Line::arrived, this, &LinkTestRun::step);
        connect(s, &Line::ended, this, &LinkTestRun::step);
    }
}

LinkTestRun::~LinkTestRun() = default;

qint64 LinkTestRun::frameNs() const
{
    return LinkTally::frameLineNs(m_plan.size, m_a.speed());
}

void LinkTestRun::interrupt()
{
    m_interrupted = true;
    step();
}

LinkTestRun::End LinkTestRun::run(const std::function<void(const LinkTestRun &)> &progress)
{
    m_progress = progress;
    const qint64 start = nowNs();
    for (auto &d : m_directions) {
        d->plannedStartNs = start;
        d->lineFreeNs = start;
    }
    m_nextProgressNs = start + ProgressNs;
    QEventLoop loop;
    connect(this, &LinkTestRun::stopped, &loop, &QEventLoop::quit);
    m_stop = false;
    step();
    if (!m_stop)
        loop.exec();
    m_wake.stop();
    // Interrupted, a frame half read may still be on its way: no verdict on it.
    if (m_interrupted)
        return End::Interrupted;
    for (auto &d : m_directions)
        d->tally.finish();
    return m_problem.isEmpty() ? End::Done : End::PortGone;
}

qint64 LinkTestRun::writeAtNs(const Direction &d) const
{
    // A free line takes the frame when it is due; a busy one just before it is free, as the
    // system's output buffer would.
    const qint64 lead = qMin(MaxLeadNs, frameNs() * MaxLeadFrames);
    const qint64 due =
        m_plan.flood ? 0 : d.plannedStartNs + qint64(d.next) * m_plan.intervalMs * Ms;
    return qMax(due, d.lineFreeNs - lead);
}

void LinkTestRun::writeDue(Direction &d, qint64 now)
{
    while (d.next < quint32(m_plan.count) && writeAtNs(d) <= now) {
        if (!d.from->write(linkframe::Make(d.next, m_plan.size))) {
            m_problem = d.from->errorString();
            return;
        }
        const qint64 startNs = qMax(now, d.lineFreeNs);
        // A frame sent late keeps the interval to the next one: no burst after a stall.
        const qint64 due = d.plannedStartNs + qint64(d.next) * m_plan.intervalMs * Ms;
        if (!m_plan.flood && startNs > due)
            d.plannedStartNs += startNs - due;
        d.tally.noteSent(d.next, startNs);
        d.lineFreeNs = startNs + frameNs();
        ++d.next;
        if (d.next == quint32(m_plan.count))
            m_lastHeardNs = qMax(m_lastHeardNs, d.lineFreeNs);
    }
}

void LinkTestRun::read(Line &line, qint64 now)
{
    const QByteArray bytes = line.take();
    if (bytes.isEmpty())
        return;
    bool ours = false;
    for (auto &d : m_directions) {
        if (d->to == &line) {
            d->tally.noteArrival(bytes, now);
            ours = true;
        }
    }
    if (!ours)
        m_echoed += bytes.size();
    m_lastHeardNs = qMax(m_lastHeardNs, now);
}

bool LinkTestRun::sendingDone() const
{
    for (const auto &d : m_directions) {
        if (d->next < quint32(m_plan.count))
            return false;
    }
    return true;
}

bool LinkTestRun::finished(qint64 now) const
{
    if (!sendingDone())
        return false;
    bool all = true;
    qint64 lastEnd = 0;
    for (const auto &d : m_directions) {
        all = all && d->tally.accountedFor() && d->tally.pendingBytes() == 0;
        lastEnd = qMax(lastEnd, d->lineFreeNs);
    }
    return all || now >= m_lastHeardNs + m_plan.waitMs * Ms ||
           now >= lastEnd + qint64(MaxWaits) * m_plan.waitMs * Ms;
}

void LinkTestRun::step()
{
    if (m_stop)
        return;
    const qint64 now = nowNs();
    for (Line *s : {&m_a, &m_b}) {
        read(*s, now);
        if (!s->isOpen() && m_problem.isEmpty())
            m_problem = s->endedMessage();
    }
    if (m_problem.isEmpty() && !m_interrupted) {
        for (auto &d : m_directions) {
            writeDue(*d, now);
            if (!m_problem.isEmpty())
                break;
        }
    }
    if (now >= m_nextProgressNs) {
        m_nextProgressNs = now + ProgressNs;
        if (m_progress)
            m_progress(*this);
    }
    if (m_interrupted || !m_problem.isEmpty() || finished(now)) {
        m_stop = true;
        m_wake.stop();
        emit stopped();
        return;
    }
    qint64 next = m_nextProgressNs;
    for (const auto &d : m_directions) {
        if (d->next < quint32(m_plan.count))
            next = qMin(next, writeAtNs(*d));
    }
    if (sendingDone())
        next = qMin(next, m_lastHeardNs + m_plan.waitMs * Ms);
    const qint64 waitNs = qMax<qint64>(0, next - nowNs());
    m_wake.start(int((waitNs + Ms - 1) / Ms));
}
