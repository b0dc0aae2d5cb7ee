#pragma once

// The form's editable drop-down list: a text field with a list of entries that keeps the
// order in which they were added.
//
// ListIndex is the chosen entry, -1 when none. Choosing an entry, by hand (mouse, arrow
// keys, the wheel) or by setting ListIndex, puts its text into the field and raises Click.
// Typing never raises Click. Typed text that equals an entry exactly (case included)
// counts as that entry; any other typed text leaves no entry chosen (-1). Enter never adds
// the typed text as an entry, and nothing is completed while typing.

#include <QComboBox>

class VbComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit VbComboBox(QWidget *parent = nullptr);

    // Appends an entry; the field and ListIndex stay as they are.
    void AddItem(const QString &text);

    int listIndex() const { return m_listIndex; }
    // An index of an entry chooses it and raises Click; -1 empties the field and chooses
    // none. Other values are ignored.
    void setListIndex(int index);

    QString text() const { return currentText(); }
    // Puts text into the field as typing would, without Click.
    void setText(const QString &text);

signals:
    void Click();

private:
    void onActivated(int index);
    void onTextEdited(const QString &text);

    int m_listIndex = -1;
    // Set while the field reports the end of an edit: QComboBox then picks the entry that
    // matches the typed text and reports it as activated, which is typing, not a choice.
    bool m_finishingEdit = false;
};
