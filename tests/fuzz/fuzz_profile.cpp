// Profile and assignment parsing, fed arbitrary bytes: nothing may crash, a profile is
// either refused with no assignments or accepted with some, none of them ambiguous, and the
// duplicate-key scanner finds nothing in what QJsonDocument writes (its keys are unique).
#include "jsonkeys.h"
#include "zarnelsettings.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

using namespace zarnel;

namespace {
void checkFields(const QList<Assignment> &assignments)
{
    for (const Fields start : {Fields{}, Fields{15, 15, 15, 15}}) {
        const Fields f = Apply(start, assignments);
        for (const qint16 v : {f.fm, f.bd, f.ch, f.pn}) {
            if (v < 0 || v > 15)
                abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const ProfileResult profile = ParseProfile(bytes);
    if (profile.error.isEmpty() == profile.assignments.isEmpty())
        abort(); // refused and empty, or accepted with something to apply
    if (profile.error.isEmpty()) {
        if (FirstDuplicateKey(bytes) || !DuplicateSetting(profile.assignments).isEmpty())
            abort();
        checkFields(profile.assignments);
    }

    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isNull()) {
        for (const auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
            if (FirstDuplicateKey(doc.toJson(format)))
                abort();
        }
    } else {
        FirstDuplicateKey(bytes);
    }

    const QString text = QString::fromUtf8(bytes);
    const AssignmentResult a = ParseAssignment(text);
    if (a.assignment.has_value() == !a.error.isEmpty())
        abort(); // an assignment or a reason, never both or neither
    if (a.assignment) {
        // A value with a dash before a digit, or at its start, is never a setting's value.
        const QString value = text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
        if (value.startsWith(QLatin1Char('-')))
            abort();
        checkFields({*a.assignment});
    }
    return 0;
}
