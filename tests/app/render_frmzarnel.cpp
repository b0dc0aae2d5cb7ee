// Renders the main window offscreen to a PNG: render_frmzarnel OUT.png [setting|transmit]
// (the second argument shows that frame, as after entering the mode).

#include "frmzarnel.h"

#include <QApplication>
#include <QFrame>
#include <QImageWriter>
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
    if (args.value(2) == QLatin1String("setting"))
        form.famSetting->show();
    else if (args.value(2) == QLatin1String("transmit"))
        form.famTransmit->show();
    form.show();
    // Active, so that the first focus shows as it does on screen.
    if (!QTest::qWaitForWindowActive(&form))
        return 1;
    QImageWriter writer(args[1], "png");
    if (!writer.write(form.grab().toImage())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
