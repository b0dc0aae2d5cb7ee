/*
 * Asks for a profile path, either through a replaceable chooser kept in a function-local static or
 * through a QFileDialog. Both start in the folder stored in QSettings under profiles/folder, and
 * the chooser receives the same kind, caption and folder the dialog would. A non-empty result
 * writes its directory back, so the next call opens there. A cancelled call leaves the setting as
 * it was.
 */
#include "profiledialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString FolderKey = QStringLiteral("profiles/folder");

ProfilePathChooser &currentChooser()
{
    static ProfilePathChooser chooser;
    return chooser;
}

const QString SettingsOwner = QStringLiteral("setzarnel");

QString startFolder()
{
    const QSettings settings(SettingsOwner, SettingsOwner);
    const QString folder = settings.value(FolderKey).toString();
    // A folder that was never stored, or no longer exists, falls back to the home directory.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString showDialog(QWidget *parent, ProfileDialog kind, const QString &caption,
                   const QString &folder)
{
    QFileDialog dialog(parent, caption, folder, QStringLiteral("Profiles (*.json);;All files (*)"));
    if (kind == ProfileDialog::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without one gets the extension of zarnel's examples.
        dialog.setDefaultSuffix(QStringLiteral("json"));
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string when nothing is selected, which callers read the same as
    // Cancel.
    return dialog.selectedFiles().value(0);
}
} // namespace

QString ChooseProfilePath(QWidget *parent, ProfileDialog kind, const QString &caption)
{
    const QString folder = startFolder();
    // Taken as a copy, as MsgBox does, so the chooser stays usable even if it replaces itself
    // while it runs.
    const ProfilePathChooser chooser = currentChooser();
    QString path =
        chooser ? chooser(kind, caption, folder) : showDialog(parent, kind, caption, folder);
    if (!path.isEmpty()) {
        QSettings settings(SettingsOwner, SettingsOwner);
        settings.setValue(FolderKey, QFileInfo(path).absolutePath());
    }
    return path;
}

ProfilePathChooser setProfilePathChooser(ProfilePathChooser chooser)
{
    ProfilePathChooser previous = std::move(currentChooser());
    currentChooser() = std::move(chooser);
    return previous;
}
