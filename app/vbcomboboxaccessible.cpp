/*
 * Gives assistive technology its own interface for a VbComboBox. The factory answers only for
 * objects whose class name is VbComboBox. The value text is the combo box's current text, and the
 * state follows its editability and whether its popup view is visible. The children are the popup
 * view at index 0 and, when there is one, the line edit at index 1; childCount, child and
 * indexOfChild keep that same numbering. The show-menu and press actions both toggle the popup.
 */
#include "vbcomboboxaccessible.h"

#include "vbcombobox.h"

#include <QAbstractItemView>
#include <QLineEdit>

VbComboBoxAccessible::VbComboBoxAccessible(QComboBox *list)
    : QAccessibleWidget(list, QAccessible::ComboBox)
{
}

QAccessibleInterface *VbComboBoxAccessible::create(const QString &className, QObject *object)
{
    // Returning nullptr for any other class lets Qt go on to its other factories and built-in
    // interfaces.
    if (className != QLatin1String("VbComboBox"))
        return nullptr;
    auto *list = qobject_cast<QComboBox *>(object);
    return list ? new VbComboBoxAccessible(list) : nullptr;
}

QComboBox *VbComboBoxAccessible::list() const
{
    return static_cast<QComboBox *>(widget());
}

QString VbComboBoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return list()->currentText();
    return QAccessibleWidget::text(t);
}

QAccessible::State VbComboBoxAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = list()->isEditable();
    s.expandable = true;
    // Expanded and collapsed track whether the popup view is on screen, so they change as the list
    // opens and closes.
    s.expanded = list()->view()->isVisible();
    s.collapsed = !s.expanded;
    return s;
}

// The list of entries, then the field.
int VbComboBoxAccessible::childCount() const
{
    return list()->lineEdit() ? 2 : 1;
}

QAccessibleInterface *VbComboBoxAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(list()->view());
    // Index 1 exists only with a line edit, matching childCount's 2 or 1.
    if (index == 1 && list()->lineEdit())
        return QAccessible::queryAccessibleInterface(list()->lineEdit());
    return nullptr;
}

int VbComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (child->object() == list()->view())
        return 0;
    if (list()->lineEdit() && child->object() == list()->lineEdit())
        return 1;
    return -1;
}

QAccessibleInterface *VbComboBoxAccessible::childAt(int x, int y) const
{
    QLineEdit *field = list()->lineEdit();
    // Qt passes x and y in screen coordinates, hence mapToGlobal. Only the field is hit-tested;
    // any other point, the arrow included, gives nullptr.
    if (field && field->isVisible() &&
        QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).contains(x, y))
        return child(1);
    return nullptr;
}

QStringList VbComboBoxAccessible::actionNames() const
{
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void VbComboBoxAccessible::doAction(const QString &actionName)
{
    if (actionName != showMenuAction() && actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // Both actions toggle, so a second press closes a list the first one opened.
    if (list()->view()->isVisible())
        list()->hidePopup();
    else
        list()->showPopup();
}
