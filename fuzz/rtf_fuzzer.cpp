// fuzz-libs: cartovane_mainwindow
// Rich-text files come from any medium: the reader must take any bytes
// without crashing, hanging or growing beyond a bound of the input.
#include "mainwindow/RtfReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype shown = 0;
    for (const TRtfRun& run : ReadRtf(bytes))
        shown += run.Text.size();
    // Every shown character comes from at least one input byte.
    if (shown > qsizetype(size)) __builtin_trap();
    return 0;
}
