// Renders the main window offscreen to a PNG: render_frmzarnel OUT.png
// [setting|transmit|profiles|keep]. With a second argument the window opens COM4 to a
// simulated Zarnel and enters that mode as a technician would: the picture shows the state the
// window is in then. profiles: setting mode with the setting frame's menu open; keep: test
// mode with the Receive box's menu open.

#include "formtesting.h"
#include "privateruntime.h"

#include <QtTest>

#include "zarnelbench.h"

#include "streamtextbox.h"
#include "terminalboxmenu.h"

#include <QApplication>
#include <QFrame>
#include <QImageWriter>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <cstdio>

namespace {

// Opens the port and enters the mode; what failed, or empty.
QString enterMode(ZarnelBench &bench, const QString &mode)
{
    const bool setting = mode == QLatin1String("setting") || mode == QLatin1String("profiles");
    const QString started = bench.start(setting);
    if (!started.isEmpty())
        return started;
    if (setting)
        return bench.enterSettingMode() ? QString() : QStringLiteral("setting mode not entered");
    if (!bench.enterTestMode())
        return QStringLiteral("test mode not entered");
    // One line sent and looped back, so that both boxes show what they are for.
    bench.form->txtString->setText(QStringLiteral("Hello Zarnel"));
    if (!bench.chooseLineEnding(4) || !bench.click(bench.form->cmdSend))
        return QStringLiteral("the line was not sent");
    if (!QTest::qWaitFor([&] { return bench.form->txtReceive->length() == 14; }, 5000))
        return QStringLiteral("the line did not come back");
    return QString();
}

// A popup is a window of its own: drawn onto the window where it would open, moved left
// and up as far as it takes to show it whole.
bool drawMenu(QImage &picture, QWidget *window, const QList<QAction *> &actions, QWidget *where)
{
    QMenu menu;
    menu.addActions(actions);
    QPoint at = where->mapTo(window, where->rect().center());
    at.setX(qMin(at.x(), window->width() - menu.sizeHint().width() - 4));
    at.setY(qMin(at.y(), window->height() - menu.sizeHint().height() - 4));
    menu.popup(window->mapToGlobal(at));
    if (!QTest::qWaitForWindowExposed(&menu))
        return false;
    QPainter painter(&picture);
    painter.drawPixmap(window->mapFromGlobal(menu.pos()), menu.grab());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (UsePrivateRuntimeFolder().isEmpty())
        return 1;
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(2);
    const QStringList modes = {QString(), QStringLiteral("setting"), QStringLiteral("transmit"),
                               QStringLiteral("profiles"), QStringLiteral("keep")};
    if (args.size() < 2 || !modes.contains(mode)) {
        std::fprintf(stderr, "usage: render_frmzarnel OUT.png [setting|transmit|profiles|keep]\n");
        return 2;
    }
    ZarnelBench bench;
    if (mode.isEmpty()) {
        bench.form = std::make_unique<frmZarnel>();
        bench.form->show();
    } else if (const QString failed = enterMode(bench, mode); !failed.isEmpty()) {
        std::fprintf(stderr, "render_frmzarnel: %s\n", qPrintable(failed));
        return 1;
    }
    QWidget *window = bench.form.get();
    // Active, so that the focus shows as it does on screen.
    if (!QTest::qWaitForWindowActive(window))
        return 1;
    QImage picture = window->grab().toImage();
    if (mode == QLatin1String("profiles") &&
        !drawMenu(picture, window, bench.form->famSetting->actions(), bench.form->cboSetChannel))
        return 1;
    if (mode == QLatin1String("keep")) {
        StreamTextBox *box = bench.form->txtReceive;
        const auto *menu = box->findChild<TerminalBoxMenu *>(QString(), Qt::FindDirectChildrenOnly);
        if (!menu || !drawMenu(picture, window, menu->menu()->actions(), box))
            return 1;
    }
    QImageWriter writer(args[1], "png");
    if (!writer.write(picture)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
