// zarnel-shot FILE [DELAY_MS]: saves a picture of the whole screen of the X display in
// $DISPLAY after DELAY_MS (default 0), for the demo on a virtual X server.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fputs("usage: zarnel-shot FILE [DELAY_MS]\n", stderr);
        return 2;
    }
    const QString &file = args[1];
    const int delay = args.size() == 3 ? args[2].toInt() : 0;
    int status = 1;
    QTimer::singleShot(qMax(delay, 0), &app, [&] {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        if (shot.isNull())
            std::fputs("zarnel-shot: the screen could not be grabbed\n", stderr);
        else if (!shot.save(file))
            std::fprintf(stderr, "zarnel-shot: cannot write %s\n", qPrintable(file));
        else
            status = 0;
        QCoreApplication::quit();
    });
    app.exec();
    return status;
}
