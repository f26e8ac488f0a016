// The HTTP reply reader, fed the bytes in pieces as a socket would hand them over, and the
// address parser (the update address comes from the key store).
#include "fuzzsupport.h"
#include "platform/qthttpclient.h"

#include <cstdlib>

namespace {
constexpr qint64 bodyLimit = 4096;

// The first byte chooses the piece size, so one input covers many ways of splitting.
void readInPieces(const QByteArray& reply, int pieceSize) {
    HttpReplyReader reader(bodyLimit);
    HttpReplyReader::State state = HttpReplyReader::State::Reading;
    for (qsizetype at = 0; at < reply.size() && state == HttpReplyReader::State::Reading; at += pieceSize)
        state = reader.feed(reply.mid(at, pieceSize));
    if (state == HttpReplyReader::State::Reading) state = reader.connectionClosed();
    if (state == HttpReplyReader::State::Reading) std::abort(); // the wait would never end
    if (reader.body.size() > bodyLimit) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFuzzing();
    if (size == 0) return 0;
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    readInPieces(reply, 1 + data[0] % 64);

    const HttpTarget target = HttpTarget::parse(reply.left(reply.indexOf('\n')));
    if (target.isValid() && (target.requestTarget.isEmpty() || target.requestTarget.contains(' ')))
        std::abort(); // the request line would break apart
    return 0;
}
