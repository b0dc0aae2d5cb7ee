// Everything that reads a status reply, fed arbitrary bytes: nothing may crash, read out
// of range, or produce a value outside 0..15.
#include "configprotocol.h"

#include <cstdint>
#include <cstdlib>

using namespace zarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool probe = IsProbeAnswer(text);
    if (probe && (text.size() != 24 || text.at(0) != QLatin1Char('L')))
        abort();
    IsReplyComplete(text);

    const StatusFields fields = ReadStatusFields(text);
    for (const StatusField *f : {&fields.fm, &fields.bd, &fields.ch, &fields.pn}) {
        if (f->value.has_value() == !f->problem.isEmpty())
            abort(); // a field is either read or explained, never both or neither
        if (!f->value)
            continue;
        const int v = *f->value;
        if (v < 0 || v > 15)
            abort();
        const auto bd = DecodeBD(v);
        const auto fm = DecodeFM(v);
        if (!bd || !fm || EncodeBD(bd->baudIndex, bd->formatIndex) != v ||
            EncodeFM(fm->duplex, fm->mode, fm->interface, fm->sync) != v)
            abort();
        const auto command = BuildSetCommand(f->label, v);
        if (!command || command->size() != 5 || !command->endsWith(QLatin1Char('\r')))
            abort();
    }
    fields.problems();
    return 0;
}
