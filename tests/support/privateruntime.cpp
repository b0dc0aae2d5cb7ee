/*
 * Makes a temporary folder once per process, points XDG_RUNTIME_DIR and XDG_CONFIG_HOME into it,
 * and checks that CommLinkFolder() then lies inside it.
 */
#include "privateruntime.h"

#include "portlocator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

QString UsePrivateRuntimeFolder()
{
    // The static lambda runs once, so every later call gets the same path, or the same empty
    // string if the first call failed; the static QTemporaryDir keeps the folder until the program
    // ends.
    static const QString path = [] {
        static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/setzarnel-test-XXXXXX"));
        if (!folder.isValid()) {
            qWarning("no private runtime folder: %s", qPrintable(folder.errorString()));
            return QString();
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
        // The user's own pinned port numbers stay out of the tests too.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        if (!CommLinkFolder().startsWith(folder.path())) {
            qWarning("the COMn links are in %s, not in the private runtime folder %s",
                     qPrintable(CommLinkFolder()), qPrintable(folder.path()));
            return QString();
        }
        return folder.path();
    }();
    return path;
}
