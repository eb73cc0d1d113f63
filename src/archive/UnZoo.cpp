/*
 * Extracts the members of a ZOO archive by following its chain of entries from the archive
 * header's first offset. Each chosen entry's packed bytes flow through a TMemberSource into a
 * decoder picked by method: plain copy, LZW or LZH. The output then passes through a CRC-16
 * TCheckedSink to the member's file. The sink's final value, compared with the entry's CRC, is the
 * verdict handed to EndMember.
 */
#include "archive/UnZoo.h"

#include "archive/LzhDecoder.h"
#include "archive/MemberOutput.h"
#include "archive/UnZipStreams.h"
#include "archive/ZooEntry.h"
#include "archive/ZooLzw.h"

void TUnZOO::ExtractFiles() {
    BeginExtraction(ArcType() == TArcType::ZOO);
    const std::string archive = ArchiveFile();
    TZooArchiveHeader header;
    if (const int rc = ReadZooArchiveHeader(InFile, header); rc != ZooEntryRead)
        RaiseError(archive, "0", rc);
    int64_t pos = header.First;
    while (!Cancel) {
        TZooEntry z;
        const int rc = ReadZooEntry(InFile, pos, z);
        if (rc == ZooChainEnd) break;
        if (rc != ZooEntryRead) RaiseError(archive, "0", rc);
        // Entries only ever point forward, so a damaged chain cannot loop.
        if (z.Next <= pos) RaiseError(archive, "0", ArcErr::BadFileHeader);
        pos = z.Next;
        // Deleted and unchosen entries are passed by only after pos has moved to z.Next, so the
        // walk still advances along the chain.
        if (z.Deleted || !WantMember(z.Name, 0)) continue;
        if (!BeginMember()) continue;
        // This check comes before OpenMemberOutput, so a member with an unsupported method opens
        // no output.
        if (z.Method > 2) RaiseError(OutputName, "0", ArcErr::UnsupportedMethod);
        OpenMemberOutput();
        // Never more than the header declares: the rest fails the check.
        MemberSizeLimit = int64_t(std::min<uint64_t>(z.Unpacked, INT64_MAX));
        TPartialOutputGuard guard(OutFd, OutputName);
        TCheckedSink sink(TCheckedSink::Crc16Kind,
                          [this](const void* d, size_t n) { return WriteOutput(d, n); });
        TMemberSource source(InFile, z.DataStart, int64_t(z.Packed));
        source.OnRead = [&](int64_t done) { ReportProgress(false, int64_t(z.Packed), done); };
        TDecodeStatus status = dsOk;
        if (z.Method == 0) {
            uint8_t buf[TMemberSource::Piece];
            uint64_t left = z.Packed;
            while (left > 0) {
                const size_t n = source.Get(buf, sizeof buf);
                if (n == 0) RaiseError(OutputName, "0", ArcErr::ReadError);
                if (!sink.Put(buf, n)) {
                    // A write refused because the declared size is reached ends the copy without
                    // an error; the CRC check then judges what was written.
                    if (OutputOverflow()) break; // cut at the declared size
                    RaiseError(OutputName, "0", ArcErr::WriteError);
                }
                left -= n;
            }
        } else if (z.Method == 1) {
            status = ZooLzwDecode(source, sink, z.Unpacked);
        } else {
            status = LzhDecode(source, sink, z.Unpacked, ZooLzhParams);
        }
        // The same overflow rule as the stored case: output cut at the declared size is not a
        // decode failure.
        if (status != dsOk && !(status == dsWriteError && OutputOverflow()))
            RaiseError(OutputName, "0", status);
        // Reached only when decoding raised no error.
        guard.Keep();
        CloseMemberOutput(z.DosTime);
        EndMember(sink.Value() == z.Crc);
    }
    FinishExtraction();
}
