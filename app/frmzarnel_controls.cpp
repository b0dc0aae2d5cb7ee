// The window definition: every control of the main window, made from one table.

#include "frmzarnel_controls.h"

#include "configprotocol.h"
#include "frmzarnel.h"
#include "picturebutton.h"
#include "streamtextbox.h"
#include "vbcombobox.h"
#include "vbframe.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cstddef>
#include <type_traits>

namespace {

using F = frmZarnel;

// Every control is made as a child of the form itself, whatever container its row names. A null
// caption becomes an empty string. In a button caption "&&" shows as a single '&' instead of
// marking a shortcut, as in "Save && Exit".
template <typename Control> Control *make(frmZarnel &form, const char *caption)
{
    // Requires a Control constructor that takes the parent widget.
    auto *control = new Control(&form);
    // Captions are taken as Latin-1, so a table caption must hold only Latin-1 characters.
    const QString text = caption ? QLatin1String(caption) : QString();
    // if constexpr drops the branches that do not apply, so types without setTitle or setText,
    // such as combo boxes and plain frames, still compile and simply ignore the caption.
    if constexpr (std::is_base_of_v<QGroupBox, Control>) {
        control->setTitle(text);
    } else if constexpr (std::is_base_of_v<QAbstractButton, Control> ||
                         std::is_base_of_v<QLabel, Control> ||
                         std::is_base_of_v<QLineEdit, Control>) {
        // Buttons, labels and line edits show the caption as their text; for txtLineControl,
        // txtInterval and txtString it is the starting content of the field.
        control->setText(text);
    }
    // The caller gives the control its object name; make leaves it unnamed.
    return control;
}

// A control held in a member of the form: the member's type is the control's.
template <auto Member> QWidget *makeInto(frmZarnel &form, const char *caption)
{
    using Control = std::remove_pointer_t<std::remove_reference_t<decltype(form.*Member)>>;
    // For &F::cboCOM, decltype gives VbComboBox *&; removing the reference and the pointer leaves
    // VbComboBox, so the row makes a VbComboBox, stores it in cboCOM and returns it as a QWidget.
    // The member's pointee must derive from QWidget.
    return form.*Member = make<Control>(form, caption);
}

// Reads the member back; a row uses it both to find its own control and, in the "in" column, to
// name its container. Before that member's row has run it returns null.
template <auto Member> QWidget *at(const frmZarnel &form)
{
    return form.*Member;
}

// Compiles only for members whose type converts to QLabel *, so a row cannot name a non-label as
// the label of a control.
template <auto Member> QLabel *label(const frmZarnel &form)
{
    // Read only when called, so a row may name a label made by a later row, as txtString names
    // Label13, provided the call comes after createControls has run every row.
    return form.*Member;
}

// One of the option buttons, which the form holds as an array.
template <std::size_t Index> QWidget *makeOption(frmZarnel &form, const char *caption)
{
    // The array's operator[] does not check Index; the table uses 0 to 4, the five elements of
    // optSendWith.
    return form.optSendWith[Index] = make<QRadioButton>(form, caption);
}

// Finder of the option at Index, read from the array the same way makeInto's member is read.
template <std::size_t Index> QWidget *option(const frmZarnel &form)
{
    return form.optSendWith[Index];
}

// One constant per member, pairing the maker with the finder that row.control.make and
// row.control.find call.
template <auto Member> constexpr ControlRow::Slot member{makeInto<Member>, at<Member>};

// The same pairing for an element of optSendWith, which no single member pointer can name.
template <std::size_t Index> constexpr ControlRow::Slot sendWith{makeOption<Index>, option<Index>};

// Rows given this font name no face or size of their own.
constexpr ControlRow::DesignFont WindowFont{nullptr, 0, false};

} // namespace

// Rows in this order make the controls, then place them: within a container, a control is
// stacked and read by assistive technology in the order of its row.
const std::vector<ControlRow> &FrmZarnelControls()
{
    // clang-format off
    static const std::vector<ControlRow> rows = {
        // control, name, caption, in, {left, top, width, height}, font, tab, accessible name, label
        {member<&F::Frame3>, "Frame3", "COM status", nullptr,
         {600, 120, 2652, 2172}, {"Arial", 10.8, true}, 2, nullptr, nullptr},
        {member<&F::Label11>, "Label11", "Port", at<&F::Frame3>,
         {120, 360, 732, 252}, {"Arial", 9, true}, 57, nullptr, nullptr},
        {member<&F::Label12>, "Label12", "Baud Rate", at<&F::Frame3>,
         {1320, 360, 972, 252}, {"Arial", 9, true}, 58, nullptr, nullptr},
        {member<&F::cboCOM>, "cboCOM", nullptr, at<&F::Frame3>,
         {120, 600, 972, 288}, WindowFont, 7, "Port", label<&F::Label11>},
        {member<&F::cboBaudrate>, "cboBaudrate", nullptr, at<&F::Frame3>,
         {1320, 600, 1005, 288}, WindowFont, 6, "PC baud rate", label<&F::Label12>},
        {member<&F::Label4>, "Label4", "Line control : ", at<&F::Frame3>,
         {120, 1056, 1212, 192}, {"Arial", 9, true}, 8, nullptr, nullptr},
        {member<&F::txtLineControl>, "txtLineControl", "N,8,1", at<&F::Frame3>,
         {1350, 960, 1005, 285}, WindowFont, 3, "Line control", label<&F::Label4>},
        {member<&F::cmdOpen>, "cmdOpen", "Open", at<&F::Frame3>,
         {120, 1320, 732, 735}, {"Arial", 7.8, true}, 5, "Open the port", nullptr},
        {member<&F::cmdClose>, "cmdClose", "Close", at<&F::Frame3>,
         {1560, 1320, 732, 735}, {"Arial", 7.8, true}, 4, "Close the port", nullptr},
        {member<&F::cmdSetting>, "cmdSetting", "Set the Zarnel", nullptr,
         {3480, 480, 972, 972}, {"Arial", 7.8, true}, 0, "Set the Zarnel", nullptr},
        {member<&F::cmdTransmit>, "cmdTransmit", "Test the Zarnel", nullptr,
         {4680, 480, 972, 972}, {"Arial", 7.8, true}, 1, "Test the Zarnel", nullptr},
        {member<&F::cmdExit>, "cmdExit", "Exit Program", nullptr,
         {3840, 1560, 1452, 732}, {"Arial", 7.8, true}, 9, "Exit program", nullptr},
        {member<&F::cmdCheckSetPin>, "cmdCheckSetPin", "ChechSetPin", nullptr,
         {4080, 120, 1212, 372}, {"MS Sans Serif", 7.8, false}, 10, "Check the SET pin", nullptr},

        // Setting mode
        {member<&F::famSetting>, "famSetting", nullptr, nullptr,
         {480, 2520, 5412, 4212}, {"MS Sans Serif", 7.8, false}, 11, "Setting mode", nullptr},
        {member<&F::Frame9>, "Frame9", "Interface && Mode Status", at<&F::famSetting>,
         {120, 120, 2532, 2412}, {"Arial", 8.4, true}, 19, nullptr, nullptr},
        {member<&F::Label5>, "Label5", "Interface:", at<&F::Frame9>,
         {120, 240, 732, 252}, WindowFont, 26, nullptr, nullptr},
        {member<&F::cboSetCOM>, "cboSetCOM", nullptr, at<&F::Frame9>,
         {1080, 240, 1212, 288}, WindowFont, 24, "Interface", label<&F::Label5>},
        {member<&F::Label7>, "Label7", "Mode:", at<&F::Frame9>,
         {120, 600, 492, 252}, WindowFont, 25, nullptr, nullptr},
        {member<&F::cboSetMode>, "cboSetMode", nullptr, at<&F::Frame9>,
         {1080, 600, 1212, 288}, WindowFont, 23, "Mode", label<&F::Label7>},
        {member<&F::cboSetDuplex>, "cboSetDuplex", nullptr, at<&F::Frame9>,
         {1080, 960, 1212, 288}, WindowFont, 22, "Duplex", nullptr},
        {member<&F::cboSetWay>, "cboSetWay", nullptr, at<&F::Frame9>,
         {1080, 1320, 1212, 288}, WindowFont, 21, "Synchronisation", nullptr},
        {member<&F::cmdSetMode>, "cmdSetMode", "Set", at<&F::Frame9>,
         {1080, 1800, 1212, 372}, {"Arial", 9.6, true}, 20,
         "Write interface and mode to the Zarnel", nullptr},
        {member<&F::Frame4>, "Frame4", "Set Baud rate && Data Format", at<&F::famSetting>,
         {2760, 120, 2532, 2412}, {"Arial", 8.4, true}, 13, nullptr, nullptr},
        {member<&F::Label6>, "Label6", "Baudrate:", at<&F::Frame4>,
         {120, 240, 732, 252}, WindowFont, 17, nullptr, nullptr},
        {member<&F::cboSetBaudrate>, "cboSetBaudrate", nullptr, at<&F::Frame4>,
         {1200, 240, 1092, 288}, WindowFont, 14, "Modem baud rate", label<&F::Label6>},
        {member<&F::Label8>, "Label8", "Data Format:", at<&F::Frame4>,
         {120, 960, 972, 252}, WindowFont, 18, nullptr, nullptr},
        {member<&F::cboSetDataFormat>, "cboSetDataFormat", nullptr, at<&F::Frame4>,
         {1200, 960, 1092, 288}, WindowFont, 15, "Data format", label<&F::Label8>},
        {member<&F::cmdSetBD>, "cmdSetBD", "Set", at<&F::Frame4>,
         {1200, 1800, 1092, 375}, {"Arial", 9.6, true}, 16,
         "Write baud rate and data format to the Zarnel", nullptr},
        {member<&F::Frame5>, "Frame5", "Set P/N code", at<&F::famSetting>,
         {120, 2640, 2532, 732}, {"Arial", 9.6, true}, 12, nullptr, nullptr},
        {member<&F::Label10>, "Label10", "P/N Code:", at<&F::Frame5>,
         {120, 240, 852, 252}, WindowFont, 54, nullptr, nullptr},
        {member<&F::cboSetFrequency>, "cboSetFrequency", nullptr, at<&F::Frame5>,
         {960, 240, 732, 288}, WindowFont, 51, "P/N code", label<&F::Label10>},
        {member<&F::cmdSetPN>, "cmdSetPN", "Set", at<&F::Frame5>,
         {1800, 240, 612, 375}, {"Arial", 9, true}, 52, "Write P/N code to the Zarnel", nullptr},
        {member<&F::Frame6>, "Frame6", "Set Channel", at<&F::famSetting>,
         {2760, 2640, 2532, 732}, {"Arial", 9.6, true}, 27, nullptr, nullptr},
        {member<&F::Label9>, "Label9", "Channel:", at<&F::Frame6>,
         {120, 240, 612, 252}, WindowFont, 53, nullptr, nullptr},
        {member<&F::cboSetChannel>, "cboSetChannel", nullptr, at<&F::Frame6>,
         {840, 240, 732, 288}, WindowFont, 55, "Channel", label<&F::Label9>},
        {member<&F::cmdSetCH>, "cmdSetCH", "Set", at<&F::Frame6>,
         {1680, 240, 612, 375}, {"Arial", 9, true}, 56, "Write channel to the Zarnel", nullptr},
        {member<&F::cmdDiag>, "cmdDiag", "Read Status", at<&F::famSetting>,
         {1320, 3480, 1332, 492}, {"Arial", 10.2, true}, 49,
         "Read status from the Zarnel", nullptr},
        {member<&F::cmdSave_Exit>, "cmdSave_Exit", "Save && Exit", at<&F::famSetting>,
         {2640, 3480, 1332, 492}, {"Arial", 10.2, true}, 50,
         "Save and leave setting mode", nullptr},

        // Test mode
        {member<&F::famTransmit>, "famTransmit", nullptr, nullptr,
         {600, 2520, 5292, 3972}, {"MS Sans Serif", 7.8, false}, 28, "Test mode", nullptr},
        {member<&F::Frame10>, "Frame10", "Send string with", at<&F::famTransmit>,
         {0, 0, 2535, 1212}, {"Arial", 10.8, true}, 40, nullptr, nullptr},
        {sendWith<0>, "optSendWith(0)", "None", at<&F::Frame10>,
         {180, 360, 735, 195}, WindowFont, 41, "No line ending", nullptr},
        {sendWith<1>, "optSendWith(1)", "CR", at<&F::Frame10>,
         {180, 648, 735, 195}, WindowFont, 42, "End with CR", nullptr},
        {sendWith<2>, "optSendWith(2)", "LF", at<&F::Frame10>,
         {192, 948, 735, 195}, WindowFont, 43, "End with LF", nullptr},
        {sendWith<3>, "optSendWith(3)", "LF_CR", at<&F::Frame10>,
         {1350, 360, 915, 195}, WindowFont, 44, "End with LF CR", nullptr},
        {sendWith<4>, "optSendWith(4)", "CR_LF", at<&F::Frame10>,
         {1350, 630, 915, 195}, WindowFont, 45, "End with CR LF", nullptr},
        {member<&F::Frame8>, "Frame8", "Auto send", at<&F::famTransmit>,
         {2760, 0, 2412, 1188}, {"Arial", 10.8, true}, 32, nullptr, nullptr},
        {member<&F::Label1>, "Label1", "Interval", at<&F::Frame8>,
         {120, 360, 732, 288}, WindowFont, 37, nullptr, nullptr},
        {member<&F::txtInterval>, "txtInterval", "500", at<&F::Frame8>,
         {720, 360, 645, 285}, WindowFont, 33, "Interval in milliseconds", label<&F::Label1>},
        {member<&F::cmdSet>, "cmdSet", "Set", at<&F::Frame8>,
         {1560, 360, 735, 285}, WindowFont, 34, "Set the interval", nullptr},
        {member<&F::cmdAutoSend>, "cmdAutoSend", "Send", at<&F::Frame8>,
         {120, 720, 972, 372}, WindowFont, 35, "Start sending repeatedly", nullptr},
        {member<&F::cmdStop>, "cmdStop", "Stop", at<&F::Frame8>,
         {1320, 720, 972, 372}, WindowFont, 36, "Stop sending repeatedly", nullptr},
        {member<&F::txtString>, "txtString", "String", at<&F::famTransmit>,
         {1200, 1320, 2772, 375}, {"Arial", 9.6, false}, 38, "Transmit string", label<&F::Label13>},
        {member<&F::cmdSend>, "cmdSend", "Send", at<&F::famTransmit>,
         {4200, 1320, 972, 375}, WindowFont, 39, "Send the string once", nullptr},
        {member<&F::Label13>, "Label13", "Trnsmit string:", at<&F::famTransmit>,
         {0, 1440, 1212, 252}, {"Arial", 7.8, true}, 59, nullptr, nullptr},
        {member<&F::Label2>, "Label2", "Send", at<&F::famTransmit>,
         {0, 1800, 648, 288}, WindowFont, 47, nullptr, nullptr},
        {member<&F::Label3>, "Label3", "Receive", at<&F::famTransmit>,
         {2760, 1800, 828, 288}, WindowFont, 48, nullptr, nullptr},
        {member<&F::txtSend>, "txtSend", nullptr, at<&F::famTransmit>,
         {0, 2160, 2532, 1275}, WindowFont, 46, "Send box", label<&F::Label2>},
        {member<&F::txtReceive>, "txtReceive", nullptr, at<&F::famTransmit>,
         {2640, 2160, 2535, 1275}, WindowFont, 29, "Receive box", label<&F::Label3>},
        {member<&F::cmdClearSend>, "cmdClearSend", "Clear", at<&F::famTransmit>,
         {0, 3480, 2532, 375}, WindowFont, 30, "Clear the Send box", nullptr},
        {member<&F::Command1>, "Command1", "Clear", at<&F::famTransmit>,
         {2640, 3480, 2535, 375}, WindowFont, 31, "Clear the Receive box", nullptr},
    };
    // clang-format on
    return rows;
}

// Rows run in table order, so a container's control is made before any control whose row comes
// after it.
void frmZarnel::createControls()
{
    // The object name is the row's design name, e.g. "cboCOM" or "optSendWith(2)".
    for (const ControlRow &row : FrmZarnelControls())
        row.control.make(*this, row.caption)->setObjectName(QLatin1String(row.name));

    // Filled here rather than in Form_Load, so the entries exist before Form_Load picks index 2;
    // entry index equals position in PcBaudRates.
    for (const qint32 rate : zarnel::PcBaudRates)
        cboBaudrate->AddItem(QString::number(rate));

    // An option button's position in the array is its line ending's number.
    m_sendWithGroup = new QButtonGroup(this);
    // Each option's id equals its array index, 0 to 4, which idToggled later hands to
    // optSendWith_Click as its Index. The group is exclusive by default, so checking one option
    // unchecks the rest.
    for (int i = 0; i < int(optSendWith.size()); ++i)
        m_sendWithGroup->addButton(optSendWith[size_t(i)], i);
    // Checked before wireEvents connects idToggled, so this raises no optSendWith_Click.
    optSendWith[0]->setChecked(true);

    // Set at design time: the frames and the probe button start hidden.
    famSetting->setVisible(false);
    // The two mode frames share the area from top 2520 down, famSetting at left 480 and
    // famTransmit at left 600, so showing both at once would overlap them.
    famTransmit->setVisible(false);
    // Hidden like the frames, which gives no hint in its unchanged caption "ChechSetPin".
    cmdCheckSetPin->setVisible(false);
}
