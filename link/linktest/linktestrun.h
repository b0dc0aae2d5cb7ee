#pragma once

// The link test's run: numbered frames from one port to the other (and back), paced as a
// serial line sends them, while both ports are read, until every frame is accounted for or
// the line has been quiet for the wait. Everything wakes on the event loop: arrivals, a port
// going, Ctrl+C, and one timer for the next frame due, the progress line and the wait's end.

#include "line.h"
#include "linktally.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

struct LinkTestPlan
{
    int count = 100;
    int size = 32;
    int intervalMs = 50; // between frame starts, unless the line is still busy
    bool flood = false;  // back to back: each frame as soon as the line is free
    bool bothWays = false;
    int waitMs = 1000; // quiet time after the last frame that ends the test
};

class LinkTestRun : public QObject
{
    Q_OBJECT

public:
    enum class End { Done, PortGone, Interrupted };

    struct Direction
    {
        Line *from;
        Line *to;
        LinkTally tally;
        qint64 plannedStartNs = 0; // first frame's planned start; interval mode
        qint64 lineFreeNs = 0;     // when the last frame written has left the sending line
        quint32 next = 0;          // next frame to write
    };

    LinkTestRun(Line &a, Line &b, const LinkTestPlan &plan, QObject *parent = nullptr);
    ~LinkTestRun() override;

    // progress is called a few times a second while the test runs.
    End run(const std::function<void(const LinkTestRun &)> &progress);

    const LinkTestPlan &plan() const { return m_plan; }
    const std::vector<std::unique_ptr<Direction>> &directions() const { return m_directions; }
    // Bytes that came back to a sending port in a one-way test (an echoing modem).
    qint64 echoedBytes() const { return m_echoed; }
    // Why the run ended early: the port that went, and how.
    QString problem() const { return m_problem; }

public slots:
    void interrupt();

signals:
    void stopped();

private:
    void step();
    void read(Line &line, qint64 now);
    void writeDue(Direction &d, qint64 now);
    qint64 writeAtNs(const Direction &d) const;
    bool sendingDone() const;
    bool finished(qint64 now) const;
    qint64 frameNs() const;

    Line &m_a;
    Line &m_b;
    LinkTestPlan m_plan;
    std::vector<std::unique_ptr<Direction>> m_directions;
    QTimer m_wake;
    std::function<void(const LinkTestRun &)> m_progress;
    qint64 m_nextProgressNs = 0;
    qint64 m_lastHeardNs = 0; // last arrival, or when sending ended
    qint64 m_echoed = 0;
    QString m_problem;
    bool m_interrupted = false;
    bool m_stop = false;
};
