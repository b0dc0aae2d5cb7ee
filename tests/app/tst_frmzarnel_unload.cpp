// Ending the program: Exit Program and close requests close the port and end every event
// loop, also while a handler waits in a message box or a nested wait.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "formtesting.h"
#include "frmzarnel.h"
#include "picturebutton.h"
#include "privateruntime.h"
#include "simulatedzarnel.h"
#include "vbcombobox.h"

#include <QMessageBox>
#include <QWindow>

class TestFrmZarnelUnload : public QObject
{
    Q_OBJECT

public:
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void unloadClosesThePortAndEndsTheLoops_data();
    void unloadClosesThePortAndEndsTheLoops();
    void unloadEndsAnOpenMessageBox();
    void unloadEndsANestedWait();

private:
    // True when an event loop entered now returns at once, as after QCoreApplication::exit.
    static bool eventLoopsEnd();

    std::unique_ptr<SimulatedZarnel> m_sim;
    std::unique_ptr<frmZarnel> m_form;
};

void TestFrmZarnelUnload::init()
{
    m_sim = std::make_unique<SimulatedZarnel>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    QVERIFY2(m_sim->linkAs(2), qPrintable(m_sim->errorString()));
    m_form = std::make_unique<frmZarnel>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->cboCOM->setListIndex(1);
}

void TestFrmZarnelUnload::cleanup()
{
    const bool unloaded = m_form && m_form->unloading();
    m_form.reset();
    m_sim.reset();
    if (unloaded)
        RecoverFromUnload();
    QVERIFY(!eventLoopsEnd());
}

bool TestFrmZarnelUnload::eventLoopsEnd()
{
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    loop.exec();
    return clock.elapsed() < 200;
}

void TestFrmZarnelUnload::unloadClosesThePortAndEndsTheLoops_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Exit Program while connected") << true << false;
    QTest::newRow("Exit Program while disconnected") << false << false;
    QTest::newRow("close box while connected") << true << true;
    QTest::newRow("close box while disconnected") << false << true;
}

void TestFrmZarnelUnload::unloadClosesThePortAndEndsTheLoops()
{
    QFETCH(bool, connected);
    QFETCH(bool, closeBox);
    frmZarnel &f = *m_form;
    MessageCatcher catcher;
    if (connected) {
        QTest::mouseClick(f.cmdOpen, Qt::LeftButton);
        QVERIFY(f.MSComm1.portOpen());
    }
    if (closeBox)
        f.windowHandle()->close(); // as the window system asks
    else
        QTest::mouseClick(f.cmdExit, Qt::LeftButton);

    QVERIFY(f.unloading());
    QVERIFY(!f.isVisible());
    QVERIFY(!f.MSComm1.portOpen());
    QVERIFY(eventLoopsEnd());
    QVERIFY2(catcher.messages.isEmpty(), qPrintable(catcher.messages.join('\n')));
}

void TestFrmZarnelUnload::unloadEndsAnOpenMessageBox()
{
    // A real box, shown by Open's failure; Exit comes while it is open.
    QPointer<QMessageBox> box;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        m_form->close();
    });
    m_form->cboCOM->setText(QStringLiteral("COM"));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(m_form->cmdOpen, Qt::LeftButton); // returns once the box is gone

    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(m_form->unloading());
    QVERIFY(box.isNull() || !box->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestFrmZarnelUnload::unloadEndsANestedWait()
{
    // A handler collecting a reply waits in a local event loop during an exchange.
    frmZarnel::ExchangeGuard exchange(*m_form);
    QEventLoop collect;
    QTimer::singleShot(10000, &collect, &QEventLoop::quit);
    QTimer::singleShot(50, m_form.get(), [this] { m_form->close(); });
    QElapsedTimer clock;
    clock.start();
    collect.exec();
    QVERIFY2(clock.elapsed() < 5000, "the wait outlived the window");
    QVERIFY(m_form->unloading());
}

QTEST_MAIN(TestFrmZarnelUnload)
#include "tst_frmzarnel_unload.moc"
