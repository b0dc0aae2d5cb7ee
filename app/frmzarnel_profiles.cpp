// Profiles: the setting frame's menu (and Ctrl+S, Ctrl+O) saves the settings as last read
// in the file that `zarnel read --json` writes, loads one into the eight lists, or applies
// one to the modem through the Set buttons' own steps. zarnel reads and refuses profiles
// with the same code, so a profile means the same to both.

#include "frmzarnel.h"

#include "configprotocol.h"
#include "menuitemaccessible.h"
#include "msgbox.h"
#include "picturebutton.h"
#include "profiledialog.h"
#include "vbcombobox.h"
#include "zarnelprofilefile.h"
#include "zarnelsettings.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QJsonDocument>
#include <QSaveFile>
#include <QShortcut>

namespace {

struct ProfileAction
{
    const char *objectName;
    const char *text;
    const char *description;
    QKeySequence::StandardKey key;
    void (frmZarnel::*handler)();
};

// The settings as the window last read them; nothing when the reply lacks a field.
std::optional<zarnel::Fields> fieldsOf(const QString &reply)
{
    const zarnel::StatusFields read = zarnel::ReadStatusFields(reply);
    if (!read.allRead())
        return std::nullopt;
    return zarnel::Fields{*read.fm.value, *read.bd.value, *read.ch.value, *read.pn.value};
}

bool touches(const QList<zarnel::Assignment> &assignments, const QString &setting)
{
    for (const zarnel::Assignment &a : assignments) {
        if (a.name == setting || a.name + QLatin1Char('=') == zarnel::SettingLabel(setting))
            return true;
    }
    return false;
}

// Keeps the menu's items usable exactly when Read Status is: not while an exchange holds
// the line, when the lists may change under the item or a second exchange would start.
class EnabledWith : public QObject
{
public:
    EnabledWith(QWidget *button, QList<QAction *> actions)
        : QObject(button), m_button(button), m_actions(std::move(actions))
    {
        button->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && event->type() == QEvent::EnabledChange)
            follow();
        return false;
    }

private:
    void follow()
    {
        for (QAction *action : std::as_const(m_actions))
            action->setEnabled(m_button->isEnabled());
    }

    QWidget *m_button;
    QList<QAction *> m_actions;
};

struct ChosenProfile
{
    QString path;
    QList<zarnel::Assignment> assignments;
};

// A profile chosen in the dialog and checked whole, or nothing (refused: said why).
std::optional<ChosenProfile> chooseProfile(frmZarnel &form, const QString &caption)
{
    const QString path = ChooseProfilePath(&form, ProfileDialog::Open, caption);
    if (path.isEmpty() || form.unloading())
        return std::nullopt;
    const zarnel::ProfileFileText text = zarnel::ReadProfileFile(path);
    if (!text.error.isEmpty()) {
        MsgBox(text.error);
        return std::nullopt;
    }
    const zarnel::ProfileResult profile = zarnel::ParseProfile(text.bytes);
    if (!profile.error.isEmpty()) {
        MsgBox(zarnel::ProfileRefused(path, profile.error));
        return std::nullopt;
    }
    return ChosenProfile{path, profile.assignments};
}

// The eight lists by the names of their settings.
QList<std::pair<QString, VbComboBox *>> settingLists(const frmZarnel &f)
{
    return {{QStringLiteral("interface"), f.cboSetCOM},
            {QStringLiteral("mode"), f.cboSetMode},
            {QStringLiteral("duplex"), f.cboSetDuplex},
            {QStringLiteral("sync"), f.cboSetWay},
            {QStringLiteral("baud"), f.cboSetBaudrate},
            {QStringLiteral("format"), f.cboSetDataFormat},
            {QStringLiteral("channel"), f.cboSetChannel},
            {QStringLiteral("pn"), f.cboSetFrequency}};
}

} // namespace

void frmZarnel::createProfileMenu()
{
    const ProfileAction actions[] = {
        {"actSaveProfile", "&Save these settings as a profile\u2026",
         "Writes the eight settings as last read from the Zarnel to a file that zarnel apply "
         "takes.",
         QKeySequence::Save, &frmZarnel::saveProfile},
        {"actLoadProfile", "&Load a profile\u2026",
         "Fills the eight lists from a profile file; nothing is written to the Zarnel until a "
         "Set button is pressed.",
         QKeySequence::Open, &frmZarnel::loadProfile},
        {"actApplyProfile", "&Apply a profile to the Zarnel\u2026",
         "Writes the settings of a profile file that differ from the Zarnel's, reads them back "
         "and names any the Zarnel did not take.",
         QKeySequence::UnknownKey, &frmZarnel::applyProfile},
    };
    for (const ProfileAction &a : actions) {
        auto *action = new QAction(QString::fromUtf8(a.text), famSetting);
        action->setObjectName(QLatin1String(a.objectName));
        // What the item does, for a screen reader too (MenuItemAccessible).
        action->setToolTip(QLatin1String(a.description));
        MenuItemAccessible::markAction(action);
        action->setStatusTip(QLatin1String(a.description));
        action->setWhatsThis(QLatin1String(a.description));
        if (a.key != QKeySequence::UnknownKey)
            action->setShortcuts(a.key);
        // A shortcut of a hidden frame does nothing: these work in setting mode only.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, a.handler);
        famSetting->addAction(action);
    }
    new EnabledWith(cmdDiag, famSetting->actions());
    // A right click or the menu key on the frame or a control without a menu of its own.
    famSetting->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Shift+F10 anywhere in the frame, also in a list whose field has its own edit menu.
    new QShortcut(
        QKeySequence(Qt::SHIFT | Qt::Key_F10), famSetting,
        [this] {
            QWidget *focus = QApplication::focusWidget();
            QWidget *at = focus && famSetting->isAncestorOf(focus) ? focus : famSetting;
            const QPoint centre = at->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Keyboard, at->mapTo(famSetting, centre),
                                    at->mapToGlobal(centre));
            QApplication::sendEvent(famSetting, &event);
        },
        Qt::WidgetWithChildrenShortcut);
}

void frmZarnel::saveProfile()
{
    const std::optional<zarnel::Fields> fields = fieldsOf(StatusReply);
    if (!fields) {
        MsgBox(QStringLiteral("The settings last read from the Zarnel are not complete: there is "
                              "no profile to save.\r\nPress Read Status, then save the profile."));
        return;
    }
    // Where the settings were read, as zarnel read --json records it.
    const QString port = QStringLiteral("COM") + QString::number(MSComm1.commPort());
    const QString device = MSComm1.device();
    const qint32 speed = pcBaudRate();
    const QString path = ChooseProfilePath(this, ProfileDialog::Save,
                                           QStringLiteral("Save these settings as a profile"));
    if (path.isEmpty() || unloading())
        return;
    const QByteArray json =
        QJsonDocument(zarnel::ProfileJson(port, device, speed, *fields, StatusReply))
            .toJson(QJsonDocument::Compact) +
        '\n';
    // Written whole or not at all: a profile cut short would be refused later, far from here.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        MsgBox(QStringLiteral("The profile %1 was not saved:\r\n%2").arg(path, file.errorString()));
}

void frmZarnel::loadProfile()
{
    const std::optional<ChosenProfile> profile =
        chooseProfile(*this, QStringLiteral("Load a profile"));
    if (!profile)
        return;
    const QList<zarnel::Assignment> &assignments = profile->assignments;
    // The lists the profile names take its values; the others stay as they are, as does a
    // field's other lists where a list was left without an entry.
    QList<zarnel::Assignment> shown;
    for (const auto &[name, list] : settingLists(*this)) {
        if (list->listIndex() >= 0)
            shown << zarnel::Assignment{name, list->listIndex()};
    }
    const zarnel::Fields loaded = zarnel::Apply(zarnel::Apply({}, shown), assignments);
    for (const auto &[name, list] : settingLists(*this)) {
        if (touches(assignments, name))
            list->setListIndex(zarnel::SettingIndex(loaded, name));
    }
}

void frmZarnel::applyProfile()
{
    const std::optional<ChosenProfile> profile =
        chooseProfile(*this, QStringLiteral("Apply a profile to the Zarnel"));
    if (!profile)
        return;
    const QList<zarnel::Assignment> &assignments = profile->assignments;
    const QString &path = profile->path;
    ExchangeGuard exchange(*this);
    ButtonLock lock(*this);
    if (!portOpenOrSay() || !readStatus())
        return;
    const std::optional<zarnel::Fields> before = fieldsOf(StatusReply);
    if (!before)
        return; // Read Status has said which field it could not read
    const zarnel::Fields wanted = zarnel::Apply(*before, assignments);
    const QStringList labels = zarnel::ChangedLabels(*before, wanted);
    if (labels.isEmpty()) {
        MsgBox(QStringLiteral("The Zarnel already has the settings of %1.\r\nNothing was written.")
                   .arg(path));
        return;
    }
    // Each field through its Set button's steps: the command, the read-back, the comparison
    // of the button's lists; what the modem kept is told once, for all fields.
    const std::pair<const char *, void (frmZarnel::*)()> setButtons[] = {
        {zarnel::LabelFM, &frmZarnel::cmdSetMode_Click},
        {zarnel::LabelBD, &frmZarnel::cmdSetBD_Click},
        {zarnel::LabelCH, &frmZarnel::cmdSetCH_Click},
        {zarnel::LabelPN, &frmZarnel::cmdSetPN_Click}};
    SetReport report;
    m_setReport = &report;
    QStringList written;
    for (const auto &[label, click] : setButtons) {
        if (!labels.contains(QLatin1String(label)))
            continue;
        // Each read-back shows the modem's values in every list: the field's lists are set
        // just before its command.
        for (const auto &[name, list] : settingLists(*this)) {
            if (zarnel::SettingLabel(name) == QLatin1String(label))
                list->setListIndex(zarnel::SettingIndex(wanted, name));
        }
        report.readBack = false;
        (this->*click)();
        if (!report.readBack)
            break; // the port closed, or the step has said what went wrong
        written << QLatin1String(label) +
                       zarnel::HexDigit(zarnel::FieldValue(wanted, QLatin1String(label)));
    }
    m_setReport = nullptr;
    if (!report.refused.isEmpty())
        MsgBox(QStringLiteral("The Zarnel did not take the setting:\r\n") +
               report.refused.join(QStringLiteral("\r\n")));
    else if (written.size() == labels.size())
        MsgBox(QStringLiteral("The Zarnel took the settings of %1.\r\nWritten: %2.")
                   .arg(path, written.join(QStringLiteral(", "))));
}
