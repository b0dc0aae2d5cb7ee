// Setting mode's search for the modem at the other PC speeds of the same port, after a probe
// that heard nothing or noise: a modem that someone set to another speed would otherwise be
// blamed on the wire. Only the port the window holds is probed: other equipment may be on
// the others.

#include "frmzarnel.h"

#include "module1.h"
#include "msgbox.h"
#include "picturebutton.h"
#include "serialline.h"
#include "vbcombobox.h"
#include "zarnelscan.h"

#include <QLineEdit>
#include <functional>
#include <memory>

namespace {

// The whole search, every opening included: a pause the technician hardly notices.
constexpr int SearchBoundMs = 1000;

// The port the window holds, for the session's probes: it counts as closed once the window
// unloads, so that no wait of the search outlives the window.
class SearchLine : public SerialLine
{
public:
    explicit SearchLine(std::function<bool()> abandoned) : m_abandoned(std::move(abandoned)) {}

    bool isOpen() const override { return SerialLine::isOpen() && !m_abandoned(); }

private:
    std::function<bool()> m_abandoned;
};

} // namespace

QString frmZarnel::portLabel() const
{
    return MSComm1.devicePath().isEmpty() ? QStringLiteral("COM%1").arg(MSComm1.commPort())
                                          : MSComm1.devicePath();
}

bool frmZarnel::reopenPort()
{
    MSComm1.setSettings(cboBaudrate->text() + QLatin1Char(',') + txtLineControl->text());
    if (!MSComm1.setPortOpen(true)) {
        const QString why = MSComm1.errorString();
        // The controls as they are without a port, before the reason is told.
        cmdClose_Click();
        MsgBox(why);
        return false;
    }
    // As after Open: what the modem sends in the first 20 ms is never shown.
    DiscardBuf = Drain(MSComm1, 20);
    return stillConnected();
}

frmZarnel::SpeedSearch frmZarnel::searchOtherSpeeds()
{
    const qint32 openAt = pcBaudRate();
    QList<qint32> speeds;
    for (int i = 0; i < cboBaudrate->count(); ++i) {
        bool ok = false;
        const qint32 speed = cboBaudrate->itemText(i).toInt(&ok);
        if (ok && speed != openAt)
            speeds << speed;
    }
    // The neighbours of the speed the port is open at first.
    speeds = ScanOrder(speeds, openAt);
    const QString port = portLabel();
    const QString device = MSComm1.device();

    ZarnelScan scan;
    bool closedByUser = false;
    SearchLine *line = nullptr;
    scan.setLineMaker([this, &line](const QString &) {
        auto made = std::make_unique<SearchLine>([this] { return unloading(); });
        line = made.get();
        return made;
    });
    // Close ends the search at once; the port then stays closed.
    const QMetaObject::Connection onClose =
        connect(cmdClose, &QAbstractButton::clicked, &scan, [&] {
            closedByUser = true;
            scan.interrupt();
            if (line)
                line->interrupt();
        });
    if (!MSComm1.setPortOpen(false)) {
        disconnect(onClose);
        MsgBox(MSComm1.errorString());
        return SpeedSearch::Ended;
    }
    const PortScanResult found = scan.probePort(port, device, speeds, SearchBoundMs);
    line = nullptr;
    disconnect(onClose);
    if (unloading() || closedByUser)
        return SpeedSearch::Ended;

    // Back at the speed it was open at, whatever the search found: the question tells what
    // the port is open at.
    if (!reopenPort())
        return SpeedSearch::Ended;
    if (found.outcome != ZarnelSession::Outcome::Ok) {
        if (!m_probeHeard && !found.heard)
            MsgBox(QStringLiteral("Nothing came back from %1 (%2) at %3 baud, nor at the other "
                                  "PC speeds.\r\nThe Zarnel may have no power, be on another "
                                  "port, or be connected with the wrong cable.")
                       .arg(port, device)
                       .arg(openAt));
        return unloading() ? SpeedSearch::Ended : SpeedSearch::NotFound;
    }
    const bool yes = MsgBoxYesNo(QStringLiteral("The Zarnel answers at %1 baud on %2; the port "
                                                "is open at %3 baud. Switch to %1 baud?")
                                     .arg(found.speed)
                                     .arg(port)
                                     .arg(openAt));
    if (unloading() || !stillConnected())
        return SpeedSearch::Ended;
    if (!yes)
        return SpeedSearch::NotFound;

    if (!MSComm1.setPortOpen(false)) {
        MsgBox(MSComm1.errorString());
        return SpeedSearch::Ended;
    }
    cboBaudrate->setListIndex(int(cboBaudrate->findText(QString::number(found.speed))));
    return reopenPort() ? SpeedSearch::Switched : SpeedSearch::Ended;
}
