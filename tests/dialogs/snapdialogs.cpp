// Writes a picture of each wiring dialog, drawn by the dialogs' own code, for the
// documentation: snapdialogs [folder]   (default: the current folder; runs offscreen).

#include "frmsettingerr.h"
#include "frmtransmiterr.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

namespace {

// Shown and active, as a person sees it: Return carries the focus mark.
void showActive(QWidget &dialog)
{
    QEventLoop loop;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    dialog.show();
    dialog.windowHandle()->requestActivate();
    if (QGuiApplication::focusWindow() != dialog.windowHandle())
        loop.exec();
}

bool snap(WiringDialog &dialog, const QString &file)
{
    showActive(dialog);
    const bool saved = dialog.grab().save(file);
    QTextStream(saved ? stdout : stderr) << (saved ? "wrote " : "cannot write ") << file << '\n';
    dialog.close();
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    frmSettingErr setting;
    frmTransmitErr transmit;
    const bool ok = snap(setting, folder.filePath(QStringLiteral("frmSettingErr.png"))) &&
                    snap(transmit, folder.filePath(QStringLiteral("frmTransmitErr.png")));
    return ok ? 0 : 1;
}
