// fuzz-libs: cartovane_archive
// Feeds any bytes to the deflate decoder and to the legacy ZIP decoders
// (unshrink, unreduce, explode). They must end in a status, never in a
// crash, a hang or a read outside their buffers.
#include "archive/Explode.h"
#include "archive/Inflate.h"
#include "archive/Unreduce.h"
#include "archive/Unshrink.h"

#include <algorithm>
#include <cstring>

namespace {

class TSource : public TDecodeSource {
public:
    TSource(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}
    size_t Get(uint8_t* buffer, size_t max) override {
        // Uneven pieces, so that refills happen at every boundary.
        const size_t n = std::min({max, m_left, size_t(1 + (m_left * 7) % 4099)});
        std::memcpy(buffer, m_data, n);
        m_data += n;
        m_left -= n;
        return n;
    }

private:
    const uint8_t* m_data;
    size_t m_left;
};

// Discards the output; refuses more than 64 MB so that no input runs long.
class TSink : public TDecodeSink {
public:
    bool Put(const uint8_t*, size_t count) override {
        m_total += count;
        return m_total <= (64u << 20);
    }

private:
    size_t m_total = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        TSource source(data, size);
        TSink sink;
        TInflater inflater;
        inflater.Inflate(source, sink);
    }
    if (size == 0) return 0;
    // The first byte picks the legacy decoder's options; the rest is its data.
    const uint8_t options = data[0];
    const uint64_t unpacked = 1 + (uint64_t(options) << 12);
    {
        TSource source(data + 1, size - 1);
        TSink sink;
        Unshrink(source, sink, unpacked);
    }
    {
        TSource source(data + 1, size - 1);
        TSink sink;
        Unreduce(source, sink, unpacked, 1 + (options & 3));
    }
    {
        TSource source(data + 1, size - 1);
        TSink sink;
        Explode(source, sink, unpacked, options & 1, options & 2);
    }
    return 0;
}
