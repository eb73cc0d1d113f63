/*
 * Extracts LHA archives by walking member headers from StartOffset, each header giving the
 * position of the next one. MethodOf turns a header's method id into the decoding kind, and for
 * -lh4- to -lh7- into the LZH parameters too. Folder entries become folders, and chosen members
 * are decoded into a CRC-16 sink that writes the output. The output is kept only once decoding has
 * not raised, and the CRC decides whether the member passes.
 */
#include "archive/UnLHA.h"

#include "archive/LhaHeader.h"
#include "archive/LzhDecoder.h"
#include "archive/Lzhuf.h"
#include "archive/MemberOutput.h"
#include "archive/UnZipStreams.h"

namespace {

enum class TLhaMethod { Stored, Lzhuf, Lzh, Folder, Unsupported };

// params is written only when the result is Lzh; for any other result the caller's value stays.
TLhaMethod MethodOf(const std::string& id, TLzhParams& params) {
    if (id == "-lh0-" || id == "-lz4-") return TLhaMethod::Stored;
    if (id == "-lh1-") return TLhaMethod::Lzhuf;
    if (id == "-lhd-") return TLhaMethod::Folder;
    if (id == "-lh4-")
        params = Lh4Params;
    else if (id == "-lh5-")
        params = Lh5Params;
    else if (id == "-lh6-")
        params = Lh6Params;
    else if (id == "-lh7-")
        params = Lh7Params;
    else
        return TLhaMethod::Unsupported;
    return TLhaMethod::Lzh;
}

} // namespace

void TUnLHA::ExtractFiles() {
    BeginExtraction(IsLhaKind(ArcType()));
    const std::string archive = ArchiveFile();
    int64_t pos = StartOffset - 1;
    while (!Cancel) {
        TLhaHeader h;
        const int rc = ReadLhaHeader(InFile, pos, h);
        if (rc != LhaHeaderRead) {
            // Any result other than a read header or the archive's end is reported; either way the
            // walk stops.
            if (rc != LhaArchiveEnd) DoError(archive, "0", rc);
            break;
        }
        // Advancing here first lets every continue below go straight to the next header.
        pos = h.Next;
        TLzhParams params{};
        const TLhaMethod method = MethodOf(h.Method, params);
        if (method == TLhaMethod::Folder) {
            // A folder entry: made below ExtractDir when stored folders are
            // kept. Link entries ("name|target") are not made.
            std::string folder = h.Name;
            // Trailing separators are dropped, so "docs\" becomes "docs".
            while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
                folder.pop_back();
            if (UseStoredDirs && folder.find('|') == std::string::npos &&
                !MakeOutputName(folder).empty())
                ForceDirectoriesBelow(ExtractDir(), OutputName);
            continue;
        }
        if (!WantMember(h.Name, h.Attr)) continue;
        if (!BeginMember()) continue;
        // Only a chosen member that has begun is refused for its method; others are passed over
        // without a word.
        if (method == TLhaMethod::Unsupported)
            RaiseError(OutputName, "0", ArcErr::UnsupportedMethod);
        OpenMemberOutput();
        // Never more than the header declares: the rest fails the check.
        MemberSizeLimit = int64_t(std::min<uint64_t>(h.Unpacked, INT64_MAX));
        TPartialOutputGuard guard(OutFd, OutputName);
        TCheckedSink sink(TCheckedSink::Crc16Kind,
                          [this](const void* d, size_t n) { return WriteOutput(d, n); });
        TMemberSource source(InFile, h.DataStart, int64_t(h.Packed));
        source.OnRead = [&](int64_t done) { ReportProgress(false, int64_t(h.Packed), done); };
        TDecodeStatus status = dsOk;
        if (method == TLhaMethod::Stored) {
            uint8_t buf[TMemberSource::Piece];
            uint64_t left = h.Packed;
            while (left > 0) {
                const size_t n = source.Get(buf, sizeof buf);
                if (n == 0) RaiseError(OutputName, "0", ArcErr::ReadError);
                if (!sink.Put(buf, n)) {
                    if (OutputOverflow()) break; // cut at the declared size
                    RaiseError(OutputName, "0", ArcErr::WriteError);
                }
                left -= n;
            }
        } else if (method == TLhaMethod::Lzhuf) {
            status = LzhufDecode(source, sink, h.Unpacked);
        } else {
            status = LzhDecode(source, sink, h.Unpacked, params);
        }
        // A write stopped by the size limit is no failure; the CRC check then judges the cut
        // output.
        if (status != dsOk && !(status == dsWriteError && OutputOverflow()))
            RaiseError(OutputName, "0", status);
        guard.Keep();
        // Level 2 headers store a Unix time, and the other levels a DOS one.
        CloseMemberOutput(h.Level == 2 ? UnixTimeToDosDateTime(h.Time) : h.Time);
        EndMember(sink.Value() == h.Crc);
    }
    FinishExtraction();
}
