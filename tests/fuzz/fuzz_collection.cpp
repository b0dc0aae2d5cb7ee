// The status collection: a reply arriving in arbitrary pieces is gathered until it is
// complete, then read. The first byte chooses the piece sizes, the rest is the line.
#include "configprotocol.h"

#include <cstdint>
#include <cstdlib>

using namespace zarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned pieceSeed = data[0];
    const QByteArray line(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    QString collected;
    qsizetype at = 0;
    unsigned step = 0;
    while (!IsReplyComplete(collected) && at < line.size()) {
        const qsizetype piece = 1 + qsizetype((pieceSeed >> (step++ % 8)) & 7);
        collected += QString::fromLatin1(line.mid(at, piece));
        at += piece;
    }
    // Collection stops only at a complete reply or when the line runs dry.
    if (at < line.size() && !IsReplyComplete(collected))
        abort();
    if (IsReplyComplete(collected) && collected.size() < MinCompleteReplyLength)
        abort();
    const StatusFields fields = ReadStatusFields(collected);
    if (fields.allRead() && !fields.problems().isEmpty())
        abort();
    IsProbeAnswer(collected);
    return 0;
}
