#include "vbcombobox.h"

#include "vbcomboboxaccessible.h"

#include <QAccessible>
#include <QLineEdit>

VbComboBox::VbComboBox(QWidget *parent) : QComboBox(parent)
{
    QAccessible::installFactory(&VbComboBoxAccessible::create);
    // Our slots around QComboBox's own editingFinished handler mark the activation it
    // raises for typed text; signals reach slots in the order they were connected.
    auto *field = new QLineEdit(this);
    connect(field, &QLineEdit::editingFinished, this, [this] { m_finishingEdit = true; });
    setLineEdit(field);
    connect(field, &QLineEdit::editingFinished, this, [this] { m_finishingEdit = false; });
    connect(field, &QLineEdit::textEdited, this, &VbComboBox::onTextEdited);

    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setDuplicatesEnabled(true);
    connect(this, &QComboBox::activated, this, &VbComboBox::onActivated);
}

void VbComboBox::AddItem(const QString &text)
{
    // QComboBox selects the first entry added to an empty list; the field must not change.
    const QString field = currentText();
    addItem(text);
    if (count() == 1)
        setEditText(field);
}

void VbComboBox::setListIndex(int index)
{
    if (index < -1 || index >= count())
        return;
    m_listIndex = index;
    setCurrentIndex(index);
    // The index may be unchanged while the field holds typed text.
    setEditText(index >= 0 ? itemText(index) : QString());
    if (index >= 0)
        emit Click();
}

void VbComboBox::setText(const QString &text)
{
    setEditText(text);
    onTextEdited(text);
}

void VbComboBox::onActivated(int index)
{
    m_listIndex = index;
    if (!m_finishingEdit)
        emit Click();
}

void VbComboBox::onTextEdited(const QString &text)
{
    m_listIndex = findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}
