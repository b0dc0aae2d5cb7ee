#pragma once

// What a screen reader hears of an item of the window's own menus (a terminal box's, the
// setting frame's): its name, what it does (the action's tool tip) and its keys. Qt's own menu
// items give the name and keys only.

#include <QAccessibleObject>

class QAction;
class QMenu;

class MenuItemAccessible : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit MenuItemAccessible(QAction *action);

    // For QAccessible::installFactory(): the actions marked by markAction() only.
    static QAccessibleInterface *create(const QString &className, QObject *object);
    static void markAction(QAction *action);

    QAccessibleInterface *parent() const override;
    QWindow *window() const override;
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QAction *action() const;
    // The menu the item shows in.
    QMenu *menu() const;
};
