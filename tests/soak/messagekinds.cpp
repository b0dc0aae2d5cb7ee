/*
 * Sorts a message box text into a MessageKind by its wording, and gives each kind a short name for
 * reports.
 */
#include "messagekinds.h"

#include <QRegularExpression>

MessageKind ClassifyMessage(const QString &text)
{
    // These patterns are built once, on the first call.
    static const QRegularExpression Lost(QStringLiteral(
        "^COM\\d+ \\([^)]*\\): the device (was disconnected|failed \\(.*\\))\\. The port has "
        "been closed\\.$"));
    // Open's failures name the port first: "COM4 (/dev/pts/3): ..." or "COM4: ...".
    static const QRegularExpression Open(QStringLiteral("^COM\\d+( \\([^)]*\\))?: \\S"));

    // After a loss, until Close: "COM4 (/dev/pts/3) was closed when its device was lost. ..."
    static const QRegularExpression LostBefore(
        QStringLiteral("^COM\\d+ \\([^)]*\\) was closed when its device was lost\\.\r\n"));

    // Both a closed port and one closed after a loss count as not open.
    if (text == QStringLiteral("COM port not open.\r\nPlease open COM port.") ||
        LostBefore.match(text).hasMatch())
        return MessageKind::PortNotOpen;
    // A lost-device text also fits Open's pattern, so this test must come before Open's.
    if (Lost.match(text).hasMatch())
        return MessageKind::PortLost;
    if (Open.match(text).hasMatch())
        return MessageKind::OpenFailed;
    // The remaining kinds match on fixed opening words, so the variable rest, such as times or
    // field names, may differ.
    if (text.startsWith(QStringLiteral("The Zarnel sent no complete status reply within ")))
        return MessageKind::StatusTimeout;
    if (text.startsWith(QStringLiteral("The Zarnel's status reply could not be read completely:")))
        return MessageKind::StatusUnreadable;
    if (text == QStringLiteral("The interval must be a number of milliseconds from 1 to 32767."))
        return MessageKind::IntervalRefused;
    if (text.startsWith(QStringLiteral("Choose an entry in the ")))
        return MessageKind::EntryMissing;
    if (text.startsWith(QStringLiteral("The Zarnel did not take the setting:")))
        return MessageKind::SettingRefused;
    if (text.startsWith(QStringLiteral("The Zarnel saved its settings")))
        return MessageKind::SaveConfirmed;
    if (text.startsWith(QStringLiteral("The Zarnel refused to save")) ||
        text.startsWith(QStringLiteral("The Zarnel did not confirm the save")))
        return MessageKind::SaveNotConfirmed;
    if (text.startsWith(QStringLiteral("Nothing came back from COM")))
        return MessageKind::NothingCameBack;
    // Any other text, including an empty one, is Unknown.
    return MessageKind::Unknown;
}

QString MessageKindName(MessageKind kind)
{
    // Unknown leaves the switch and uses the shared return below. Listing every enumerator lets
    // the compiler warn when a kind has no name.
    switch (kind) {
    case MessageKind::PortNotOpen:
        return QStringLiteral("port not open");
    case MessageKind::OpenFailed:
        return QStringLiteral("open failed");
    case MessageKind::PortLost:
        return QStringLiteral("port lost");
    case MessageKind::StatusTimeout:
        return QStringLiteral("status timeout");
    case MessageKind::StatusUnreadable:
        return QStringLiteral("status unreadable");
    case MessageKind::IntervalRefused:
        return QStringLiteral("interval refused");
    case MessageKind::EntryMissing:
        return QStringLiteral("entry missing");
    case MessageKind::SettingRefused:
        return QStringLiteral("setting refused");
    case MessageKind::SaveConfirmed:
        return QStringLiteral("save confirmed");
    case MessageKind::SaveNotConfirmed:
        return QStringLiteral("save not confirmed");
    case MessageKind::NothingCameBack:
        return QStringLiteral("nothing came back");
    case MessageKind::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}
