// Renders the main window offscreen to a PNG: render_frmzarnel OUT.png
// [setting|transmit|profiles] (the second argument shows that frame, as after entering the
// mode; profiles shows setting mode with the setting frame's menu open).

#include "frmzarnel.h"
#include "vbcombobox.h"

#include <QApplication>
#include <QFrame>
#include <QImageWriter>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: render_frmzarnel OUT.png [setting|transmit]\n");
        return 2;
    }
    frmZarnel form;
    const bool profiles = args.value(2) == QLatin1String("profiles");
    if (args.value(2) == QLatin1String("setting") || profiles)
        form.famSetting->show();
    else if (args.value(2) == QLatin1String("transmit"))
        form.famTransmit->show();
    form.show();
    // Active, so that the first focus shows as it does on screen.
    if (!QTest::qWaitForWindowActive(&form))
        return 1;
    QImage picture = form.grab().toImage();
    if (profiles) {
        // A popup is a window of its own: drawn onto the window where it opens.
        QMenu menu;
        menu.addActions(form.famSetting->actions());
        // Opened in the channel list, moved left as far as it takes to show it whole.
        QPoint at = form.cboSetChannel->mapTo(&form, form.cboSetChannel->rect().center());
        at.setX(qMin(at.x(), form.width() - menu.sizeHint().width() - 4));
        at.setY(qMin(at.y(), form.height() - menu.sizeHint().height() - 4));
        menu.popup(form.mapToGlobal(at));
        if (!QTest::qWaitForWindowExposed(&menu))
            return 1;
        QPainter painter(&picture);
        painter.drawPixmap(form.mapFromGlobal(menu.pos()), menu.grab());
    }
    QImageWriter writer(args[1], "png");
    if (!writer.write(picture)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
