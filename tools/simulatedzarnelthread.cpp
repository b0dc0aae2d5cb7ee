/*
 * Runs the engine on a thread of its own. The engine is a child of a plain context object that
 * lives on that thread. runOnThread runs a job there and blocks the caller until the job is done.
 */
#include "simulatedzarnelthread.h"

#include <QMetaObject>

SimulatedZarnelThread::SimulatedZarnelThread()
{
    m_thread.setObjectName(QStringLiteral("simulated Zarnel"));
    m_context = new QObject;
    m_engine = new SimulatedZarnel(m_context);
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

SimulatedZarnelThread::~SimulatedZarnelThread()
{
    // The engine is deleted on its own thread while the thread's event loop still runs, so that
    // loop can take this blocking call.
    runOnThread([this] {
        delete m_engine;
        m_engine = nullptr;
    });
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void SimulatedZarnelThread::runOnThread(const std::function<void()> &job)
{
    if (QThread::currentThread() == &m_thread)
        job();
    else
        QMetaObject::invokeMethod(m_context, job, Qt::BlockingQueuedConnection);
}
