/*
 * Gives accessibility support to marked menu actions: markAction installs the factory and sets a
 * property on the action, and create answers only for QActions that carry it, so every other
 * object keeps Qt's default handling. An item finds its menu through the action's associated
 * objects and takes its parent, window, screen rect and state from that menu. Without a menu it
 * reports itself invisible, with an empty rect and no window. The action interface hides the menu,
 * then triggers the action.
 */
#include "menuitemaccessible.h"

#include <QAction>
#include <QMenu>

namespace {
const char MarkProperty[] = "describedMenuItem";
}

MenuItemAccessible::MenuItemAccessible(QAction *action) : QAccessibleObject(action) {}

QAccessibleInterface *MenuItemAccessible::create(const QString &className, QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    if (className == QLatin1String("QAction") && action && action->property(MarkProperty).toBool())
        return new MenuItemAccessible(action);
    return nullptr;
}

void MenuItemAccessible::markAction(QAction *action)
{
    QAccessible::installFactory(&MenuItemAccessible::create);
    action->setProperty(MarkProperty, true);
}

QAction *MenuItemAccessible::action() const
{
    // The constructor passes the action as the wrapped object, so this cast holds.
    return static_cast<QAction *>(object());
}

QMenu *MenuItemAccessible::menu() const
{
    const auto owners = action()->associatedObjects();
    // The first menu among the owners is used; for an action that several menus share, only that
    // one is reported.
    for (QObject *owner : owners) {
        if (auto *menu = qobject_cast<QMenu *>(owner))
            return menu;
    }
    return nullptr;
}

QAccessibleInterface *MenuItemAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(menu());
}

QWindow *MenuItemAccessible::window() const
{
    const QMenu *owner = menu();
    return owner ? owner->windowHandle() : nullptr;
}

QRect MenuItemAccessible::rect() const
{
    const QMenu *owner = menu();
    if (!owner)
        return QRect();
    // actionGeometry is in the menu's own coordinates; adding the menu's screen position gives the
    // screen rect that accessibility expects.
    return owner->actionGeometry(action()).translated(owner->mapToGlobal(QPoint(0, 0)));
}

QAccessible::Role MenuItemAccessible::role() const
{
    return action()->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
}

QAccessible::State MenuItemAccessible::state() const
{
    QAccessible::State s;
    const QMenu *owner = menu();
    s.invisible = !owner || !owner->isVisible() || !action()->isVisible();
    s.focused = owner && owner->activeAction() == action();
    s.focusable = true;
    s.disabled = !action()->isEnabled();
    s.checkable = action()->isCheckable();
    s.checked = action()->isChecked();
    return s;
}

QString MenuItemAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        QString name = action()->text();
        // Mnemonic marks are removed, so "&Open" is read as "Open".
        return name.remove(QLatin1Char('&'));
    }
    case QAccessible::Description:
        return action()->toolTip();
    case QAccessible::Accelerator: {
        // As Qt's own items: the shortcut, else the mnemonic of the text.
        const QKeySequence key = action()->shortcut().isEmpty()
                                     ? QKeySequence::mnemonic(action()->text())
                                     : action()->shortcut();
        return key.toString(QKeySequence::NativeText);
    }
    default:
        return QString();
    }
}

void *MenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList MenuItemAccessible::actionNames() const
{
    // A checkable item offers only the toggle action and any other item only press; doAction
    // accepts either name.
    return {action()->isCheckable() ? toggleAction() : pressAction()};
}

void MenuItemAccessible::doAction(const QString &actionName)
{
    if (action()->isEnabled() && (actionName == pressAction() || actionName == toggleAction())) {
        // The menu is closed first, as a mouse click would close it, before the action runs.
        if (QMenu *owner = menu())
            owner->hide();
        action()->trigger();
    }
}

QStringList MenuItemAccessible::keyBindingsForAction(const QString &) const
{
    QStringList keys;
    const auto shortcuts = action()->shortcuts();
    for (const QKeySequence &key : shortcuts)
        keys << key.toString(QKeySequence::NativeText);
    return keys;
}
