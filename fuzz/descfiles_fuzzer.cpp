// fuzz-libs: cartovane_core
// Description files come from any medium: every reader and clean-up helper
// must take any bytes without crashing, hanging or growing without bound.
#include "core/DescFiles.h"

#include <cstddef>
#include <cstdint>

// Runs the same bytes through three independent passes: DescriptIon lines with wrapping and
// clean-up, files.bbs entries read with a lookahead line, then whole-text decoding, wrapping and
// trimming.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    TDescTextFile ion;
    ion.OpenData(bytes);
    QString name, desc;
    // This loop ends only if each ParseDescriptIonLine call advances ion, even when it returns
    // false.
    while (!ion.AtEnd()) {
        if (ParseDescriptIonLine(ion, name, desc)) {
            WrapText(desc, kDescriptIonWrapWidth, 0);
            desc = ReplaceBoxChars(NormalizeLines(desc));
        }
    }

    TDescTextFile bbs;
    bbs.OpenData(bytes);
    QString first;
    bbs.ReadLine(first);
    // The first line is put into FilesBbsLookahead before the first ReadFilesBbsEntry call.
    bbs.FilesBbsLookahead = first;
    // A line limit of 0 to 3 comes from the first byte, for example 0x41 (65) gives 1. An empty
    // input uses 0.
    const int maxLines = size ? data[0] % 4 : 0;
    // The guard caps the rounds at 1 << 20, so a reader that stops advancing cannot hang the run.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        if (ReadFilesBbsEntry(bbs, name, desc, maxLines)) {
            if (desc.size() > kMaxDescLength) __builtin_trap();
            NormalizeLines(desc);
        }
        // Stops on an error, or once the input is used up and no lookahead line is pending.
        if (bbs.Error() || (bbs.AtEnd() && bbs.FilesBbsLookahead.isEmpty())) break;
    }

    QString text = DecodeDescText(bytes);
    int length = 0;
    FindLineBreak(text, length);
    // The width is 1 to 80, from the last byte (50 when empty), and the third argument is 0 to 6.
    // For example, 10 bytes ending in 200 give width 41 and 3.
    WrapText(text, size ? 1 + data[size - 1] % 80 : 50, size % 7);
    TrimTrailing(text);
    return 0;
}
