/*
 * Prepares the process before Qt starts, names the application, then runs the event loop with the
 * single Zarnel window.
 */
#include "apptitle.h"
#include "frmzarnel.h"
#include "processsetup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    PrepareProcess();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(AppTitle));
    QApplication::setApplicationVersion(QStringLiteral(SETZARNEL_VERSION_STRING));

    frmZarnel form;
    form.show();
    return app.exec();
}
