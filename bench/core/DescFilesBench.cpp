// Reading large description files: a FILES.BBS of 20,000 entries with two
// continuation lines each, and a DESCRIPT.ION of 50,000 lines with box
// characters (code page 437), wrapped and cleaned as the scan stores them.
// The worst the scan's read limit admits: DESCRIPT.ION and FILES.BBS files
// larger than the limit, every line an entry, read up to the limit.
#include "core/DescFiles.h"

#include <benchmark/benchmark.h>

namespace {

// Each entry is three CRLF lines: a name line with the index zero-padded to five digits, as in
// FILE00000.ZIP, then two continuation lines that start with 19 spaces and a bar. That comes to
// 128 bytes per entry.
QByteArray MakeFilesBbs(int entries) {
    QByteArray bytes;
    for (int i = 0; i < entries; ++i) {
        bytes += "FILE" + QByteArray::number(i).rightJustified(5, '0') +
                 ".ZIP 12345  A description of this file\r\n";
        bytes += "                   | with a second line\r\n";
        bytes += "                   | and a third one\r\n";
    }
    return bytes;
}

// Each line is one entry of at least 91 bytes: the name, four box-character bytes, and a
// description longer than the wrap width.
QByteArray MakeDescriptIon(int lines) {
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += "file" + QByteArray::number(i) +
                 ".txt \xC9\xCD\xCD\xBB A somewhat longer description that will need to be "
                 "wrapped at fifty columns\r\n";
    return bytes;
}

// The first line is read into FilesBbsLookahead before the loop because ReadFilesBbsEntry works
// from that pending line.
void BM_FilesBbs(benchmark::State& state) {
    const QByteArray bytes = MakeFilesBbs(int(state.range(0)));
    for (auto _ : state) {
        TDescTextFile file;
        file.OpenData(bytes);
        QString first, name, desc;
        file.ReadLine(first);
        file.FilesBbsLookahead = first;
        int n = 0;
        // The loop stops only when the file is at its end and the lookahead is empty, so the entry
        // still held in the lookahead after the last read is not lost.
        while (!(file.AtEnd() && file.FilesBbsLookahead.isEmpty()))
            n += ReadFilesBbsEntry(file, name, desc, 0);
        benchmark::DoNotOptimize(n);
    }
    // Items are the entries generated, range(0) per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_FilesBbs)->Arg(20000)->Unit(benchmark::kMillisecond);

// Times each stored description through the same steps the scan uses: wrap, then NormalizeLines,
// then ReplaceBoxChars.
void BM_DescriptIonStored(benchmark::State& state) {
    const QByteArray bytes = MakeDescriptIon(int(state.range(0)));
    for (auto _ : state) {
        TDescTextFile file;
        file.OpenData(bytes);
        QString name, desc;
        int n = 0;
        while (!file.AtEnd()) {
            // Lines that ParseDescriptIonLine rejects are skipped without any wrapping or
            // cleaning.
            if (!ParseDescriptIonLine(file, name, desc)) continue;
            WrapText(desc, kDescriptIonWrapWidth, 0);
            desc = ReplaceBoxChars(NormalizeLines(desc));
            // Summing the sizes gives the loop a result to keep, so the work is not optimized
            // away.
            n += int(desc.size());
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DescriptIonStored)->Arg(50000)->Unit(benchmark::kMillisecond);

// range(0): 0 DESCRIPT.ION, 1 FILES.BBS.
void BM_DescFileAtTheLimit(benchmark::State& state) {
    const bool bbs = state.range(0) == 1;
    // Entries of about 120 (FILES.BBS, three lines) and 90 bytes.
    const int entries = int(kMaxDescListFileBytes / (bbs ? 110 : 80));
    const QByteArray bytes = bbs ? MakeFilesBbs(entries) : MakeDescriptIon(entries);
    // The guard makes the run report an error if the generated input does not pass the limit.
    if (bytes.size() <= kMaxDescListFileBytes) state.SkipWithError("input below the limit");
    for (auto _ : state) {
        TDescTextFile file;
        file.OpenData(bytes);
        // The limit is set before any read, so every read counts against it.
        file.SetByteLimit(kMaxDescListFileBytes);
        QString name, desc;
        int n = 0;
        if (bbs) {
            file.ReadLine(file.FilesBbsLookahead);
            while (!(file.AtEnd() && file.FilesBbsLookahead.isEmpty()))
                n += ReadFilesBbsEntry(file, name, desc, 0);
        } else {
            while (!file.AtEnd()) {
                if (!ParseDescriptIonLine(file, name, desc)) continue;
                WrapText(desc, kDescriptIonWrapWidth, 0);
                desc = ReplaceBoxChars(NormalizeLines(desc));
                n += int(desc.size());
            }
        }
        // A run whose file was not cut at the limit did not test the case it is meant to test.
        if (!file.Cut()) state.SkipWithError("not read up to the limit");
        benchmark::DoNotOptimize(n);
    }
    // Only the bytes up to the limit count, since no more are read.
    state.SetBytesProcessed(state.iterations() * kMaxDescListFileBytes);
}
BENCHMARK(BM_DescFileAtTheLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
