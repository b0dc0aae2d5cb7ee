/*
 * Gives each marked QAction an accessible interface of its own: a menu item or separator that
 * reports its name without mnemonic ampersands, its tool tip as description, its shortcuts and its
 * enabled, checked and focus state, and that can be pressed or toggled. The item finds its menu
 * among the objects the action was added to and takes its parent, window and screen rectangle from
 * that menu; with no menu it has none of them.
 */
#include "terminalboxmenuaccessible.h"

#include <QAction>
#include <QMenu>

namespace {
// Dynamic property set by markAction; create answers only for actions that carry it true.
const char MarkProperty[] = "terminalBoxMenuItem";
}

TerminalBoxMenuItemAccessible::TerminalBoxMenuItemAccessible(QAction *action)
    : QAccessibleObject(action)
{
}

QAccessibleInterface *TerminalBoxMenuItemAccessible::create(const QString &className,
                                                            QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    // Any other object gets nullptr and falls through to other factories.
    if (className == QLatin1String("QAction") && action && action->property(MarkProperty).toBool())
        return new TerminalBoxMenuItemAccessible(action);
    return nullptr;
}

void TerminalBoxMenuItemAccessible::markAction(QAction *action)
{
    // The factory is installed with each mark, so the first marked action puts it in place.
    QAccessible::installFactory(&TerminalBoxMenuItemAccessible::create);
    action->setProperty(MarkProperty, true);
}

QAction *TerminalBoxMenuItemAccessible::action() const
{
    return static_cast<QAction *>(object());
}

QMenu *TerminalBoxMenuItemAccessible::menu() const
{
    // The first QMenu the action was added to; nullptr when there is none.
    const auto owners = action()->associatedObjects();
    for (QObject *owner : owners) {
        if (auto *menu = qobject_cast<QMenu *>(owner))
            return menu;
    }
    return nullptr;
}

QAccessibleInterface *TerminalBoxMenuItemAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(menu());
}

QWindow *TerminalBoxMenuItemAccessible::window() const
{
    const QMenu *owner = menu();
    return owner ? owner->windowHandle() : nullptr;
}

QRect TerminalBoxMenuItemAccessible::rect() const
{
    const QMenu *owner = menu();
    if (!owner)
        return QRect();
    // actionGeometry is in the menu's coordinates; translated to the screen.
    return owner->actionGeometry(action()).translated(owner->mapToGlobal(QPoint(0, 0)));
}

QAccessible::Role TerminalBoxMenuItemAccessible::role() const
{
    return action()->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
}

QAccessible::State TerminalBoxMenuItemAccessible::state() const
{
    QAccessible::State s;
    const QMenu *owner = menu();
    // Invisible whenever the menu is not showing, even when the action itself is visible.
    s.invisible = !owner || !owner->isVisible() || !action()->isVisible();
    // Focused means the menu's highlighted action.
    s.focused = owner && owner->activeAction() == action();
    s.focusable = true;
    s.disabled = !action()->isEnabled();
    s.checkable = action()->isCheckable();
    s.checked = action()->isChecked();
    return s;
}

QString TerminalBoxMenuItemAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        QString name = action()->text();
        // "&Copy" reads as "Copy".
        return name.remove(QLatin1Char('&'));
    }
    case QAccessible::Description:
        return action()->toolTip();
    case QAccessible::Accelerator:
        // Only the first shortcut; keyBindingsForAction lists them all.
        return action()->shortcut().toString(QKeySequence::NativeText);
    default:
        return QString();
    }
}

void *TerminalBoxMenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    // No other interface is offered, not even the object's defaults.
    return nullptr;
}

QStringList TerminalBoxMenuItemAccessible::actionNames() const
{
    // Exactly one action: toggle for checkable items such as Show as hex, press for the rest.
    return {action()->isCheckable() ? toggleAction() : pressAction()};
}

void TerminalBoxMenuItemAccessible::doAction(const QString &actionName)
{
    if (action()->isEnabled() && (actionName == pressAction() || actionName == toggleAction())) {
        // The menu closes first, then the action fires; a disabled item or an unknown name does
        // nothing.
        if (QMenu *owner = menu())
            owner->hide();
        action()->trigger();
    }
}

QStringList TerminalBoxMenuItemAccessible::keyBindingsForAction(const QString &) const
{
    QStringList keys;
    const auto shortcuts = action()->shortcuts();
    for (const QKeySequence &key : shortcuts)
        keys << key.toString(QKeySequence::NativeText);
    return keys;
}
