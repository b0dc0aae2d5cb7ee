#pragma once

// The file dialog of the profile menu: the system's own dialog, opened in the folder of the
// last profile chosen (remembered between runs), for JSON profiles.
//
// Tests answer it with setProfilePathChooser(); the real dialog is then not shown.

#include <QString>
#include <functional>

class QWidget;

enum class ProfileDialog { Open, Save };

// The path chosen, or empty when the dialog was cancelled.
QString ChooseProfilePath(QWidget *parent, ProfileDialog kind, const QString &caption);

// Receives what the dialog would show: its kind, caption and starting folder. Returns the
// path chosen, or empty for Cancel.
using ProfilePathChooser =
    std::function<QString(ProfileDialog kind, const QString &caption, const QString &folder)>;
// Replaces the dialog; an empty chooser restores it. Returns the chooser that was in place.
ProfilePathChooser setProfilePathChooser(ProfilePathChooser chooser);
