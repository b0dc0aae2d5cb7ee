// zarnel ports: every COMn with its device and what the system knows of it.

#include "commandparser.h"
#include "commands.h"
#include "exitcodes.h"
#include "portcatalog.h"

#include <QJsonObject>

namespace {
// Gives four lowercase hex digits, padded with zeros, so 1027 becomes "0403". A negative id,
// meaning none is known, gives an empty string, which the JSON output still carries as an empty
// value.
QString hex4(int id)
{
    return id < 0 ? QString() : QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}
} // namespace

int RunPorts(const QStringList &args)
{
    CommandParser parser(QStringLiteral("ports"),
                         QStringLiteral("List every port COMn as the window numbers them, with "
                                        "its device, driver, USB vendor, product and serial "
                                        "number, and description."));
    parser.addJson();
    parser.addQuiet();
    if (const auto done = parser.parse(args))
        return *done;
    if (!parser.positional().isEmpty())
        return parser.usageError(QStringLiteral("unexpected \"%1\": ports takes no arguments")
                                     .arg(parser.positional().first()));
    const Console console = parser.console();

    const QList<PortEntry> ports = CatalogPorts();
    // Every catalogued port is listed, including those whose device does not exist.
    for (const PortEntry &p : ports) {
        // In JSON, each port becomes one object carrying every field, even empty ones. "refused"
        // and "stale" are added only when they have text.
        if (console.json) {
            QJsonObject o;
            o.insert(QStringLiteral("port"), p.name);
            o.insert(QStringLiteral("device"), p.device);
            o.insert(QStringLiteral("exists"), p.exists);
            o.insert(QStringLiteral("driver"), p.driver);
            o.insert(QStringLiteral("vendor"), hex4(p.vendorId));
            o.insert(QStringLiteral("product"), hex4(p.productId));
            o.insert(QStringLiteral("serial"), p.serialNumber);
            o.insert(QStringLiteral("manufacturer"), p.manufacturer);
            o.insert(QStringLiteral("description"), p.description);
            o.insert(QStringLiteral("link"), p.link);
            if (!p.refusal.isEmpty())
                o.insert(QStringLiteral("refused"), p.refusal);
            if (!p.stale.isEmpty())
                o.insert(QStringLiteral("stale"), p.stale);
            console.emitJson(o);
            continue;
        }
        QStringList about;
        // In the text line only one state word appears, chosen in the order refusal, then stale,
        // then missing. A port that is both stale and refused shows only the refusal.
        if (!p.refusal.isEmpty())
            about << QStringLiteral("pin refused: %1").arg(p.refusal);
        else if (!p.stale.isEmpty())
            about << QStringLiteral("stale: %1").arg(p.stale);
        else if (!p.exists)
            about << QStringLiteral("missing");
        if (!p.driver.isEmpty())
            about << p.driver;
        if (p.vendorId >= 0)
            about << QStringLiteral("USB %1:%2").arg(hex4(p.vendorId), hex4(p.productId));
        if (!p.serialNumber.isEmpty())
            about << QStringLiteral("serial %1").arg(p.serialNumber);
        if (!p.manufacturer.isEmpty())
            about << p.manufacturer;
        if (!p.description.isEmpty())
            about << p.description;
        if (!p.link.isEmpty())
            about << QStringLiteral("named by %1").arg(p.link);
        // Negative field widths pad on the right, so names and devices line up in columns of 6 and
        // 16 characters. Longer values are not cut and push the rest of the line along.
        console.say(QStringLiteral("%1 %2 %3")
                        .arg(p.name, -6)
                        .arg(p.device, -16)
                        .arg(about.join(QStringLiteral(", "))));
    }
    // An empty catalog prints only this note, and the command still exits with Success.
    if (ports.isEmpty())
        console.note(QStringLiteral("No serial ports found."));
    return exitcode::Success;
}
