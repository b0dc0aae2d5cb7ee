#include "frmzarnel.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Software rendering only: the window needs no OpenGL, and some X servers (remote,
    // virtual) fail to provide it.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarnel Setting Tool"));
    QApplication::setApplicationVersion(QStringLiteral(SETZARNEL_VERSION_STRING));

    frmZarnel form;
    form.show();
    return app.exec();
}
