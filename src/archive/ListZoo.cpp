// ZOO: a 58-byte archive header, then a chain of directory entries, each
// pointing to the next (layout in ZooEntry.h). The chain ends at the
// terminating entry; one that ends anywhere else was damaged, and says so.
#include "archive/ListFormats.h"
#include "archive/ZooEntry.h"

namespace {

constexpr size_t MaxComment = 65535;

class TZooFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 58; }

    void InitRead() override {
        TArcFile& f = tv.Input();
        TZooArchiveHeader h;
        const int rc = ReadZooArchiveHeader(f, h);
        if (rc == ArcErr::ReadError) return Truncated();
        if (rc != ZooEntryRead) return Damaged(rc);
        if (h.CommentPos != 0 && h.CommentLength != 0) {
            std::string c(std::min<size_t>(h.CommentLength, MaxComment), '\0');
            c.resize(f.ReadAt(h.CommentPos, c.data(), c.size()));
            tv.ZipComment = c;
        }
        tv.CurrentPos = h.First;
    }

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        TZooEntry z;
        const int rc = ReadZooEntry(f, pos, z);
        if (rc == ZooChainEnd) return EndWalk();
        if (rc != ZooEntryRead) return Damaged(rc);
        // Entries only ever point forward: one pointing back would loop.
        if (z.Next <= pos) {
            EndWalk();
            tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
        }
        tv.CurrentPos = z.Next;
        if (z.Deleted) return;

        tv.FileName = SlashToBackslash(z.Name);
        tv.MethodNumber = z.Method;
        tv.MethodName = TZipTV::MethodNameOf(TArcType::ZOO, z.Method);
        tv.DateTime = DosDateTimeToDateTime(z.DosTime);
        tv.CRC = z.Crc;
        tv.CrcBits = 16;
        tv.UnpackedSize = z.Unpacked;
        tv.PackedSize = z.Packed;
        tv.VersionMadeBy = z.VersionMadeBy;
        tv.VersionNeeded = z.VersionNeeded;
        if (z.CommentPos != 0 && z.CommentLength != 0) {
            std::string c(z.CommentLength, '\0');
            c.resize(f.ReadAt(z.CommentPos, c.data(), c.size()));
            tv.FileComment = c;
        }
        tv.ReportMember(pos);
        // Data that the file does not hold: the member is listed, and the
        // listing says it is cut short.
        if (z.DataStart + int64_t(z.Packed) > f.Size())
            tv.DoError(tv.ArchiveFile(), "0", ArcErr::ReadError);
    }

    // The chain led to where no whole entry fits: only a terminating entry
    // may be cut short there.
    void RanOut() override {
        TZooEntry z;
        const int rc = ReadZooEntry(tv.Input(), tv.CurrentPos, z);
        if (rc == ZooChainEnd) return EndWalk();
        Damaged(rc == ZooEntryRead ? ArcErr::ReadError : rc);
    }

private:
    void Damaged(int code) {
        tv.DoError(tv.ArchiveFile(), "0", code);
        EndWalk();
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeZooFormat(TZipTV& tv) {
    return std::make_unique<TZooFormat>(tv);
}
