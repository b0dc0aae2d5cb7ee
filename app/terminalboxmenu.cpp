/*
 * Builds the context menu and focus-bound shortcuts of a StreamTextBox and carries out copy and
 * save on it. Each action belongs to the box and is added both to the box, so its keys fire while
 * the box has the focus, and to the menu. Select all and the hex toggle connect straight to the
 * box; Clear gets no handler here. The menu opens from an event filter on the box and its
 * viewport, or from the menu keys through a hidden action. Saving asks for a path through a
 * replaceable function, and the last folder used is shared by every menu in the program.
 */
#include "terminalboxmenu.h"

#include "menuitemaccessible.h"
#include "msgbox.h"
#include "streamtextbox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>

namespace {

// Empty until setAskSavePath fills it; one for the program, not one per menu.
TerminalBoxMenu::AskSavePath &askSavePath()
{
    static TerminalBoxMenu::AskSavePath ask;
    return ask;
}

// Where the last file was saved, for the next Save as of either box.
QString &lastFolder()
{
    static QString folder = QDir::homePath();
    return folder;
}

// A cancelled dialog returns an empty string, which saveAs takes as cancel.
QString askWithDialog(QWidget *parent, const QString &proposed)
{
    return QFileDialog::getSaveFileName(parent, QObject::tr("Save as"), proposed,
                                        QObject::tr("All files (*)"));
}

// The description serves as tool tip, status tip and What's This alike.
QAction *addAction(QWidget *box, QMenu *menu, const QString &text, const QString &description,
                   const QList<QKeySequence> &keys)
{
    auto *action = new QAction(text, box);
    action->setToolTip(description);
    action->setStatusTip(description);
    action->setWhatsThis(description);
    action->setShortcuts(keys);
    // Only while the box has the focus: the same keys may mean something elsewhere.
    action->setShortcutContext(Qt::WidgetShortcut);
    MenuItemAccessible::markAction(action);
    // A WidgetShortcut fires only for the widget the action is added to, so this is what makes the
    // keys work in the box.
    box->addAction(action);
    menu->addAction(action);
    return action;
}

} // namespace

// The box name gives the proposed file, e.g. "Receive" proposes receive.bin.
TerminalBoxMenu::TerminalBoxMenu(StreamTextBox *box, const QString &boxName)
    : QObject(box), m_box(box), m_fileName(boxName.toLower() + QStringLiteral(".bin")),
      m_menu(new QMenu(box))
{
    setObjectName(boxName + QStringLiteral("Menu"));
    m_menu->setAccessibleName(tr("%1 box").arg(boxName));
    m_copy = addAction(box, m_menu, tr("&Copy"),
                       tr("Copies the selected text of the %1 box, or all of it when nothing "
                          "is selected")
                           .arg(boxName),
                       {QKeySequence::Copy});
    m_selectAll = addAction(box, m_menu, tr("Select &All"),
                            tr("Selects everything the %1 box holds").arg(boxName),
                            {QKeySequence::SelectAll});
    m_menu->addSeparator();
    m_saveAs = addAction(
        box, m_menu, tr("&Save as..."),
        tr("Saves the bytes of the %1 box to a file, exactly as they came").arg(boxName),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_S)});
    m_hex = addAction(box, m_menu, tr("Show as &hex"),
                      tr("Shows the bytes of the %1 box in hex beside their text, or the text "
                         "again")
                          .arg(boxName),
                      {QKeySequence(Qt::CTRL | Qt::Key_H)});
    // Checkable so the menu shows which view is on; toggled, connected below, switches the box.
    m_hex->setCheckable(true);
    m_menu->addSeparator();
    m_clear = addAction(box, m_menu, tr("C&lear"),
                        tr("Empties the %1 box, as its Clear button does").arg(boxName), {});

    // The menu key and Shift+F10 open the menu over the box, whatever the platform does
    // with them.
    m_popUp = new QAction(box);
    m_popUp->setObjectName(QStringLiteral("openMenu"));
    // Never added to the menu; it only opens the menu at the viewport's centre.
    m_popUp->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    m_popUp->setShortcutContext(Qt::WidgetShortcut);
    box->addAction(m_popUp);
    connect(m_popUp, &QAction::triggered, this,
            [this] { popUp(m_box->viewport()->mapToGlobal(m_box->viewport()->rect().center())); });
    // Greyed in the menu while the box is empty; the keys never are (they check for text).
    connect(m_menu, &QMenu::aboutToShow, this, [this] { enableForText(m_box->length() != 0); });
    connect(m_menu, &QMenu::aboutToHide, this, [this] { enableForText(true); });

    m_copy->setObjectName(QStringLiteral("copy"));
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    m_saveAs->setObjectName(QStringLiteral("saveAs"));
    m_hex->setObjectName(QStringLiteral("showAsHex"));
    m_clear->setObjectName(QStringLiteral("clear"));

    connect(m_copy, &QAction::triggered, this, &TerminalBoxMenu::copy);
    connect(m_selectAll, &QAction::triggered, m_box, &StreamTextBox::selectAll);
    connect(m_saveAs, &QAction::triggered, this, &TerminalBoxMenu::saveAs);
    connect(m_hex, &QAction::toggled, m_box, &StreamTextBox::setHexView);

    // Both, since a context-menu event may go to the box or to its viewport.
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this);
}

TerminalBoxMenu::AskSavePath TerminalBoxMenu::setAskSavePath(AskSavePath ask)
{
    // Returning the old function lets a test put it back afterwards.
    AskSavePath previous = std::move(askSavePath());
    askSavePath() = std::move(ask);
    return previous;
}

bool TerminalBoxMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ContextMenu &&
        (watched == m_box || watched == m_box->viewport())) {
        // The event is consumed here, so the box's own handling never sees it.
        popUp(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TerminalBoxMenu::enableForText(bool enabled)
{
    // Hex view and Clear are left as they are.
    for (QAction *action : {m_copy, m_selectAll, m_saveAs})
        action->setEnabled(enabled);
}

void TerminalBoxMenu::popUp(const QPoint &globalPos)
{
    m_menu->popup(globalPos);
}

void TerminalBoxMenu::copy()
{
    if (m_box->length() == 0)
        return;
    // The selection alone when there is one, otherwise the whole text.
    QApplication::clipboard()->setText(m_box->hasSelection() ? m_box->selectedText()
                                                             : m_box->text());
}

void TerminalBoxMenu::saveAs()
{
    if (m_box->length() == 0)
        return;
    // Example: with the home folder last used, a Receive box proposes receive.bin in it.
    const QString proposed = QDir(lastFolder()).filePath(m_fileName);
    // The box is read again after the dialog: what arrived meanwhile is saved too.
    const QPointer<StreamTextBox> box = m_box;
    // The function set by setAskSavePath when there is one, else the file dialog.
    const AskSavePath ask = askSavePath() ? askSavePath() : AskSavePath(askWithDialog);
    const QString path = ask(m_box->window(), proposed);
    if (!box || path.isEmpty())
        return;
    // Remembered before writing, so even a failed save moves the next proposal to this folder.
    lastFolder() = QFileInfo(path).absolutePath();
    const QString error = save(*box, path);
    if (!error.isEmpty())
        MsgBox(error);
}

QString TerminalBoxMenu::save(const StreamTextBox &box, const QString &path)
{
    // QSaveFile writes elsewhere and replaces path only on commit, so a failed or short write
    // leaves an existing file as it was.
    QSaveFile file(path);
    const QByteArray bytes = box.bytes();
    // A short write counts as a failure; the message shows the path with the platform's separators
    // and the file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return tr("Could not save to %1: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return QString();
}
