// What assistive technology calls the window's controls. Several captions repeat ("Send",
// "Clear", "Set") and the text fields have none, so each control gets a name that says what
// it does; the captions themselves stay as they are. The names are in the control table
// (frmzarnel_controls.cpp).

#include "frmzarnel.h"
#include "frmzarnel_controls.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

void frmZarnel::nameControls()
{
    for (const ControlRow &row : FrmZarnelControls()) {
        if (!row.accessibleName)
            continue;
        QWidget *control = row.control.find(*this);
        const QString name = QLatin1String(row.accessibleName);
        control->setAccessibleName(name);
        if (row.label)
            row.label(*this)->setBuddy(control); // read as "labelled by"
        // The parts of a control that are controls of their own.
        if (auto *list = qobject_cast<QComboBox *>(control)) {
            if (list->lineEdit())
                list->lineEdit()->setAccessibleName(name + QStringLiteral(" field"));
            list->view()->setAccessibleName(name + QStringLiteral(" entries"));
        } else if (auto *box = qobject_cast<QAbstractScrollArea *>(control)) {
            box->verticalScrollBar()->setAccessibleName(name + QStringLiteral(" scroll bar"));
        }
    }
}
