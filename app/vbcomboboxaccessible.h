#pragma once

// What assistive technology sees of a VbComboBox: a combo box named by its accessible name,
// whose value is the text in its field, with the list and the field as its children.
//
// Qt's own interface names an editable combo box on Linux by its current text and leaves
// the label to relations, so two lists both showing "0" would sound alike and a list with
// no label would have no name at all.

#include <QAccessibleWidget>

class QComboBox;

class VbComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit VbComboBoxAccessible(QComboBox *list);

    // For QAccessible::installFactory().
    static QAccessibleInterface *create(const QString &className, QObject *object);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *list() const;
};
