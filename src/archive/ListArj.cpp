// ARJ: a main header, then one header per member, each followed by its
// data. Every header:
//
//   0  60 EA             2  basic header size (0 ends the archive)
//   4  first header size (30, 34 or 46 in real files)
//   5  version made      6  version needed    7  host OS
//   8  flags (0x04: continues on the next volume)
//   9  method            10 file type (3: folder)
//   12 date-time (DOS; Unix time when the host OS is 2)
//   16 packed     20 unpacked     24 CRC-32
//   4 + first header size: name, zero-terminated, then the comment
//   4 + basic header size: header CRC (4), then extended headers, each a
//   16-bit size (0 ends them), its bytes and a CRC (4).
#include "archive/ListFormats.h"

#include <vector>

namespace {

constexpr size_t MaxBasicHeader = 2600;
constexpr uint8_t HostUnix = 2;

struct TArjHeader {
    int64_t Pos = 0;
    std::vector<uint8_t> Basic; // the header from its id on (4 + basic header size)
    std::string Name;
    std::string Comment;
    int64_t DataStart = 0;
    bool End = false; // size 0: the end of the archive
};

class TArjFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 34; }

    void InitRead() override {
        m_volume = VolumeNumberOf(tv.ArchiveFile());
        TArjHeader main;
        if (const int rc = ReadHeader(tv.CurrentPos, main)) return Damaged(rc);
        tv.ZipComment = main.Comment;
        tv.CurrentPos = main.DataStart;
    }

    void ProcessHeader() override {
        const int64_t pos = tv.CurrentPos;
        TArjHeader h;
        if (const int rc = ReadHeader(pos, h)) return Damaged(rc);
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

    // Reads the header at pos: 0, or the code of what is wrong with it
    // (25108 no header there, 25135 cut short).
    int ReadHeader(int64_t pos, TArjHeader& h) {
        TArcFile& f = tv.Input();
        uint8_t id[4];
        if (!f.ReadExact(pos, id, 4)) return ArcErr::ReadError;
        if (id[0] != 0x60 || id[1] != 0xEA) return ArcErr::BadFileHeader;
        h.Pos = pos;
        const size_t basicSize = GetU16(id + 2);
        if (basicSize == 0) {
            h.End = true;
            return 0;
        }
        if (basicSize > MaxBasicHeader || basicSize < 30) return ArcErr::BadFileHeader;
        const size_t total = 4 + basicSize;
        h.Basic.resize(total);
        if (!f.ReadExact(pos, h.Basic.data(), total)) return ArcErr::ReadError;
        const size_t first = h.Basic[4];
        if (first < 30 || first > basicSize) return ArcErr::BadFileHeader;
        size_t p = 4 + first;
        auto zstring = [&](std::string& out) {
            while (p < total && h.Basic[p] != 0)
                out += static_cast<char>(h.Basic[p++]);
            if (p < total) ++p;
        };
        zstring(h.Name);
        zstring(h.Comment);
        // Header CRC, then the extended headers.
        int64_t q = pos + 4 + static_cast<int64_t>(basicSize) + 4;
        for (int i = 0; i < 64; ++i) {
            uint8_t s[2];
            if (!f.ReadExact(q, s, 2)) return ArcErr::ReadError;
            q += 2;
            const uint16_t extSize = GetU16(s);
            if (extSize == 0) break;
            q += extSize + 4;
        }
        h.DataStart = q;
        return 0;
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
            if (ReadHeader(0, main) != 0 || main.End || ReadHeader(main.DataStart, part) != 0 ||
                part.End)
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
