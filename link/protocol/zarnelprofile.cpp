// ParseProfile: a profile file's text to the assignments it makes, or why it is refused.

#include "jsonkeys.h"
#include "zarnelsettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace zarnel {

namespace {

// Gives a refusal: no assignments, only the reason.
ProfileResult refused(const QString &error)
{
    return {{}, error};
}

// A setting's value as ParseAssignment reads it: a word, or a number such as 5 for "5".
std::optional<QString> valueText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    // Numbers print with up to 17 significant digits, so 5 gives "5" and 2.5 gives "2.5".
    // Booleans, null, arrays and objects give nothing, and the caller refuses them.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return std::nullopt;
}

// "port", "device" and "raw" are text, "speed" a line speed; only what read records.
QString recordProblem(const QJsonObject &top)
{
    for (const char *key : {"port", "device", "raw"}) {
        const QJsonValue v = top.value(QLatin1String(key));
        // An absent key passes. A present one must be a string, so null counts as not text.
        if (!v.isUndefined() && !v.isString())
            return QStringLiteral("\"%1\" is not text").arg(QLatin1String(key));
    }
    const QJsonValue speed = top.value(QLatin1String("speed"));
    if (!speed.isUndefined()) {
        const double d = speed.toDouble(-1);
        if (!speed.isDouble() || d <= 0 || d > 1e9 || d != double(qint64(d)))
            return QStringLiteral("\"speed\" is not a line speed such as 9600");
    }
    return QString();
}

// The assignments an object of settings makes, or why there are none.
ProfileResult assignmentsOf(const QJsonObject &object, const QString &where)
{
    ProfileResult result;
    // The loop stops at the first bad value, so an error names one key, prefixed by where, as in
    // "settings.channel: ...".
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<QString> text = valueText(it.value());
        if (!text)
            return refused(
                QStringLiteral("%1.%2: the value is not a word or a number").arg(where, it.key()));
        const AssignmentResult a = ParseAssignment(it.key(), *text);
        if (!a.assignment)
            return refused(QStringLiteral("%1: %2").arg(where, a.error));
        result.assignments << *a.assignment;
    }
    // The whole list goes to DuplicateSetting only after every key has parsed. A non-empty answer
    // refuses the object, with the where prefix.
    const QString duplicate = DuplicateSetting(result.assignments);
    if (!duplicate.isEmpty())
        return refused(QStringLiteral("%1: %2").arg(where, duplicate));
    return result;
}

// "fields" holds the four raw fields, and the settings, applied to them, change nothing.
QString fieldsProblem(const QJsonValue &value, const QList<Assignment> &settings)
{
    QString expected = QStringLiteral("\"fields\" holds FM, BD, CH and PN, each a "
                                      "hexadecimal digit, as zarnel read --json writes");
    if (!value.isObject())
        return expected;
    const ProfileResult raw = assignmentsOf(value.toObject(), QStringLiteral("fields"));
    if (!raw.error.isEmpty())
        return raw.error;
    QStringList names;
    for (const Assignment &a : raw.assignments)
        names << a.name.toUpper(); // "PN" is the setting pn: the same digit
    names.sort();
    // After upper-casing and sorting, the names must be exactly BD, CH, FM and PN. A missing or
    // extra field fails with the expected message.
    if (names != QStringList({QStringLiteral("BD"), QStringLiteral("CH"), QStringLiteral("FM"),
                              QStringLiteral("PN")}))
        return expected;
    // The recorded fields are the raw digits applied to default Fields. Compare then gets the
    // settings, those fields with the settings applied on top, and the recorded fields. An empty
    // result means the settings only restate what was recorded.
    const Fields recorded = Apply(Fields{}, raw.assignments);
    const QList<Mismatch> m = Compare(settings, Apply(recorded, settings), recorded);
    if (m.isEmpty())
        return QString();
    // Only the first mismatch is reported, with its name, the value in settings and the value in
    // fields.
    return QStringLiteral("\"fields\" disagree with \"settings\": %1 is %2 in \"settings\" but "
                          "%3 in \"fields\"; the profile was edited by hand: correct it, or "
                          "remove \"fields\"")
        .arg(m.first().name, m.first().wanted, m.first().read);
}

} // namespace

// Writes the same six top-level keys that ParseProfile accepts, with settings and fields both
// built from the same Fields.
QJsonObject ProfileJson(const QString &port, const QString &device, qint32 speed,
                        const Fields &fields, const QString &raw)
{
    QJsonObject o;
    o.insert(QStringLiteral("port"), port);
    o.insert(QStringLiteral("device"), device);
    o.insert(QStringLiteral("speed"), speed);
    o.insert(QStringLiteral("settings"), SettingsJson(fields));
    o.insert(QStringLiteral("fields"), FieldsJson(fields));
    o.insert(QStringLiteral("raw"), raw);
    return o;
}

ProfileResult ParseProfile(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // The offset is the position in the input where parsing stopped.
    if (doc.isNull())
        return refused(QStringLiteral("not JSON: %1 at character %2")
                           .arg(parseError.errorString())
                           .arg(parseError.offset));
    if (!doc.isObject())
        return refused(QStringLiteral("a profile is one JSON object, as zarnel read --json "
                                      "writes"));
    // The duplicate check runs on the raw bytes once parsing has succeeded, since the parsed
    // document keeps only one value per key.
    if (const auto twice = FirstDuplicateKey(json))
        return refused(twice->path.isEmpty()
                           ? QStringLiteral("the key \"%1\" is given twice").arg(twice->key)
                           : QStringLiteral("the key \"%1\" is given twice in \"%2\"")
                                 .arg(twice->key, twice->path));
    const QJsonObject top = doc.object();
    // Any top-level key other than settings and these five is refused, so a misspelt "setting" is
    // not silently ignored.
    static const QStringList recorded = {QStringLiteral("port"), QStringLiteral("device"),
                                         QStringLiteral("speed"), QStringLiteral("fields"),
                                         QStringLiteral("raw")};
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.key() != QLatin1String("settings") && !recorded.contains(it.key()))
            return refused(QStringLiteral("unknown key \"%1\": a profile holds \"settings\" (and "
                                          "what read recorded: %2)")
                               .arg(it.key(), recorded.join(QStringLiteral(", "))));
    }
    // The recorded keys are only checked for type; their values are not otherwise used here.
    const QString record = recordProblem(top);
    if (!record.isEmpty())
        return refused(record);
    const QJsonValue settingsValue = top.value(QLatin1String("settings"));
    if (!settingsValue.isObject())
        return refused(QStringLiteral("no \"settings\" object, e.g. {\"settings\": {\"channel\": "
                                      "\"A\"}}"));
    // An empty settings object is refused rather than applying nothing.
    if (settingsValue.toObject().isEmpty())
        return refused(QStringLiteral("\"settings\" is empty: nothing to apply"));
    // On success, result carries one assignment for each settings key, in the object's key order.
    ProfileResult result = assignmentsOf(settingsValue.toObject(), QStringLiteral("settings"));
    if (!result.error.isEmpty())
        return result;
    // The fields key is optional. When it is present, it must agree with the settings, or the
    // whole profile is refused.
    if (top.contains(QLatin1String("fields"))) {
        const QString problem =
            fieldsProblem(top.value(QLatin1String("fields")), result.assignments);
        if (!problem.isEmpty())
            return refused(problem);
    }
    return result;
}

} // namespace zarnel
