// The core channel's frame decoder. The first byte of the input chooses how
// the rest is cut into reads; the decoder must give the same messages and
// the same verdict however the bytes arrive, and every message it gives must
// cross the wire again unchanged.
#include "fuzzcheck.h"

#include "corewire.h"
#include "framedecoder.h"

#include <vector>

namespace {

// A small frame limit keeps the fuzzer near the edges that matter.
constexpr qsizetype kFuzzFrameLimit = 64 * 1024;

struct Decoded
{
    std::vector<QByteArray> frames; // each message encoded again
    bool failed = false;
};

Decoded decode(QByteArrayView stream, qsizetype chunk)
{
    CoreWire::FrameDecoder decoder(kFuzzFrameLimit);
    Decoded out;
    for (qsizetype pos = 0; pos < stream.size(); pos += chunk) {
        decoder.feed(stream.sliced(pos, qMin(chunk, stream.size() - pos)));
        while (auto m = decoder.next())
            out.frames.push_back(CoreWire::encode(*m));
        if (decoder.failed())
            FUZZ_CHECK(decoder.buffered() == 0 && !decoder.error().isEmpty());
    }
    out.failed = decoder.failed();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 16;
    const QByteArrayView stream(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));

    const Decoded whole = decode(stream, qMax<qsizetype>(1, stream.size()));
    const Decoded pieces = decode(stream, chunk);
    FUZZ_CHECK(whole.failed == pieces.failed);
    FUZZ_CHECK(whole.frames == pieces.frames);

    for (const QByteArray &frame : whole.frames) {
        FUZZ_CHECK(!frame.isEmpty());
        CoreWire::FrameDecoder again(kFuzzFrameLimit);
        again.feed(frame);
        const auto m = again.next();
        FUZZ_CHECK(m && !again.failed() && !again.hasNext());
        FUZZ_CHECK(CoreWire::encode(*m) == frame);
    }
    return 0;
}
