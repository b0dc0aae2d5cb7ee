// What assistive technology calls the window's controls. Several captions repeat ("Send",
// "Clear", "Set") and the text fields have none, so each control gets a name that says what
// it does; the captions themselves stay as they are.

#include "frmzarnel.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace {

struct AccessibleName
{
    const char *control;
    const char *name;
    const char *label = nullptr; // the label shown beside the control, if it has one
};

constexpr AccessibleName Names[] = {
    {"famSetting", "Setting mode"},
    {"famTransmit", "Test mode"},
    {"cmdSetting", "Set the Zarnel"},
    {"cmdTransmit", "Test the Zarnel"},
    {"cmdExit", "Exit program"},
    {"cmdCheckSetPin", "Check the SET pin"},
    // COM status
    {"cboCOM", "Port", "Label11"},
    {"cboBaudrate", "PC baud rate", "Label12"},
    {"txtLineControl", "Line control", "Label4"},
    {"cmdOpen", "Open the port"},
    {"cmdClose", "Close the port"},
    // Setting mode
    {"cboSetCOM", "Interface", "Label5"},
    {"cboSetMode", "Mode", "Label7"},
    {"cboSetDuplex", "Duplex"},
    {"cboSetWay", "Synchronisation"},
    {"cmdSetMode", "Write interface and mode to the Zarnel"},
    {"cboSetBaudrate", "Modem baud rate", "Label6"},
    {"cboSetDataFormat", "Data format", "Label8"},
    {"cmdSetBD", "Write baud rate and data format to the Zarnel"},
    {"cboSetFrequency", "P/N code", "Label10"},
    {"cmdSetPN", "Write P/N code to the Zarnel"},
    {"cboSetChannel", "Channel", "Label9"},
    {"cmdSetCH", "Write channel to the Zarnel"},
    {"cmdDiag", "Read status from the Zarnel"},
    {"cmdSave_Exit", "Save and leave setting mode"},
    // Test mode
    {"optSendWith(0)", "No line ending"},
    {"optSendWith(1)", "End with CR"},
    {"optSendWith(2)", "End with LF"},
    {"optSendWith(3)", "End with LF CR"},
    {"optSendWith(4)", "End with CR LF"},
    {"txtString", "Transmit string", "Label13"},
    {"cmdSend", "Send the string once"},
    {"txtInterval", "Interval in milliseconds", "Label1"},
    {"cmdSet", "Set the interval"},
    {"cmdAutoSend", "Start sending repeatedly"},
    {"cmdStop", "Stop sending repeatedly"},
    {"txtSend", "Send box", "Label2"},
    {"cmdClearSend", "Clear the Send box"},
    {"txtReceive", "Receive box", "Label3"},
    {"Command1", "Clear the Receive box"},
};

} // namespace

void frmZarnel::nameControls()
{
    for (const AccessibleName &entry : Names) {
        auto *control = findChild<QWidget *>(QLatin1String(entry.control));
        Q_ASSERT_X(control, "frmZarnel::nameControls", entry.control);
        if (!control)
            continue;
        const QString name = QLatin1String(entry.name);
        control->setAccessibleName(name);
        if (entry.label) {
            if (auto *label = findChild<QLabel *>(QLatin1String(entry.label)))
                label->setBuddy(control); // read as "labelled by"
        }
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
