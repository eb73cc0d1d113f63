// ARJ: a main header, then one header per member, each followed by its
// data (the header layout is in ArjHeader.h). The walk ends at a header of
// size 0; the flag 0x04 says a member continues on the next volume, the file
// type 3 marks a folder, and host OS 2 keeps a Unix time where DOS keeps a
// DOS one.
#include "archive/ArjHeader.h"
#include "archive/ListFormats.h"

namespace {

constexpr uint8_t HostUnix = 2;

class TArjFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 34; }

    void InitRead() override {
        m_volume = VolumeNumberOf(tv.ArchiveFile());
        TArjHeader main;
        const TArjRead read = ReadArjHeader(tv.Input(), tv.CurrentPos, main);
        if (!ArjMainHeaderTaken(read, main, tv.CurrentPos)) {
            // No archive holds an end marker for its main header: its
            // members cannot be found.
            return Damaged(read == TArjRead::Ok ? ArcErr::BadFileHeader : CodeOf(read));
        }
        // Said, and the members are still walked.
        if (read == TArjRead::BadCrc) tv.DoError(tv.ArchiveFile(), "0", ArcErr::HeaderCrcError);
        tv.ZipComment = main.Comment;
        tv.CurrentPos = main.DataStart;
    }

    void ProcessHeader() override {
        const int64_t pos = tv.CurrentPos;
        TArjHeader h;
        if (const int rc = CodeOf(ReadArjHeader(tv.Input(), pos, h))) return Damaged(rc);
        if (h.End) return EndWalk();
        const uint8_t* b = h.Basic.data();
        tv.FileName = SlashToBackslash(h.Name);
        tv.FileComment = h.Comment;
        tv.VersionMadeBy = b[5];
        tv.VersionNeeded = b[6];
        tv.MethodNumber = b[9];
        tv.MethodName = TZipTV::MethodNameOf(tv.ArcType(), b[9]);
        // ARJ for Unix stores a Unix time where DOS versions store a DOS one.
        tv.DateTime = b[7] == HostUnix ? UnixTimeToDateTime(GetU32(b + 12))
                                       : DosDateTimeToDateTime(GetU32(b + 12));
        tv.PackedSize = GetU32(b + 16);
        tv.UnpackedSize = GetU32(b + 20);
        tv.CRC = GetU32(b + 24);
        tv.CrcBits = 32;
        tv.InternalAttr = 32;
        tv.ExternalAttr = b[10] == 3 ? 0x10 : 32;
        const uint8_t flags = b[8];
        int64_t next = h.DataStart + static_cast<int64_t>(GetU32(b + 16));

        if (flags & 0x04) {
            // The member goes on in the next volume(s): sum their parts and
            // carry the walk on in the last one.
            int64_t volumeNext = 0;
            ContinueInVolumes(volumeNext);
            tv.CurrentPos = volumeNext;
            tv.ReportMember(pos);
            return;
        }
        if (next > tv.Input().Size()) {
            tv.ReportMember(pos);
            return Truncated();
        }
        tv.CurrentPos = next;
        tv.ReportMember(pos);
    }

private:
    // A header that is none, or one cut short, ends the walk with a notice.
    void Damaged(int code) {
        tv.DoError(tv.ArchiveFile(), "0", code);
        EndWalk();
    }

    // The notice for what reading a header found, 0 for a header.
    static int CodeOf(TArjRead read) {
        return ArjReadError(read, ArcErr::ReadError, ArcErr::ReadError);
    }

    void ContinueInVolumes(int64_t& next) {
        const std::string first = tv.ArchiveFile();
        for (;;) {
            // The count goes on from the volume the walk is in, so the walk
            // only ever moves on to later volumes.
            const std::string volume = NextVolumeName(first, m_volume);
            if (volume.empty()) tv.RaiseError(first, "0", ArcErr::MaxVolumes);
            if (!FileExists(volume)) {
                tv.DoError(volume, volume, ArcErr::NextVolume);
                if (!FileExists(volume)) tv.RaiseError(volume, "0", ArcErr::FileNotFound);
            }
            if (!tv.OpenVolume(volume)) tv.RaiseError(volume, "0", ArcErr::ReadError);
            TArjHeader main, part;
            if (ReadArjHeader(tv.Input(), 0, main) != TArjRead::Ok || main.End ||
                ReadArjHeader(tv.Input(), main.DataStart, part) != TArjRead::Ok || part.End)
                tv.RaiseError(volume, "0", ArcErr::BadFileHeader);
            const uint8_t* b = part.Basic.data();
            tv.PackedSize += GetU32(b + 16);
            tv.UnpackedSize += GetU32(b + 20);
            next = part.DataStart + static_cast<int64_t>(GetU32(b + 16));
            tv.EndPos = tv.Input().Size();
            if (!(b[8] & 0x04)) return;
        }
    }

    int m_volume = 0; // 0: the first volume, n: the one named "A0n"
};

} // namespace

std::unique_ptr<TListFormat> MakeArjFormat(TZipTV& tv) {
    return std::make_unique<TArjFormat>(tv);
}
