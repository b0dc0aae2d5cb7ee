// The Telnet layer of a line over the network, fed what a hostile server might send. Nothing
// may crash or grow without bound; cut into pieces anywhere, the bytes decode the same; the
// client answers only with option answers.
#include "telnetcodec.h"

#include <cstdint>
#include <cstdlib>

using namespace telnet;

namespace {
TelnetCodec::Decoded decodeIn(const QByteArray &bytes, qsizetype cut)
{
    TelnetCodec codec;
    (void)codec.start();
    TelnetCodec::Decoded all = codec.decode(bytes.left(cut));
    const TelnetCodec::Decoded rest = codec.decode(bytes.mid(cut));
    all.data += rest.data;
    all.answer += rest.answer;
    all.replies += rest.replies;
    return all;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says where the second decoding cuts the rest.
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(data[0]) % (bytes.size() + 1);
    const TelnetCodec::Decoded whole = decodeIn(bytes, bytes.size());
    const TelnetCodec::Decoded pieces = decodeIn(bytes, cut);
    if (whole.data != pieces.data || whole.answer != pieces.answer ||
        whole.replies.size() != pieces.replies.size())
        abort();
    if (whole.data.size() > bytes.size() || whole.answer.size() > 3 * bytes.size())
        abort();
    for (const ComPortReply &r : whole.replies) {
        if (r.value.size() > MaxSubnegotiation)
            abort();
    }
    for (qsizetype i = 0; i < whole.answer.size(); i += 3) {
        if (whole.answer.size() - i < 3 || static_cast<unsigned char>(whole.answer.at(i)) != IAC)
            abort();
        const auto verb = static_cast<unsigned char>(whole.answer.at(i + 1));
        if (verb < WILL || verb > DONT)
            abort();
    }
    // The line's bytes go back out and read the same at a server's end.
    TelnetCodec client;
    (void)client.start();
    (void)client.decode(QByteArray("\xff\xfd\x00", 3)); // DO BINARY
    TelnetCodec server;
    (void)server.decode(QByteArray("\xff\xfb\x00", 3)); // WILL BINARY
    if (server.decode(client.encode(whole.data)).data != whole.data)
        abort();
    return 0;
}
