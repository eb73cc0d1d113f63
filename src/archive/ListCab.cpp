// CAB: a cabinet header, folder entries, then file entries. A set of
// cabinets names the next one in each header; the walk goes on there.
//
// Cabinet header:                     Folder entry (8 + reserve):
//   0  "MSCF"   8 cabinet size          4 data blocks  6 compression type
//   16 first file entry                File entry (16 + name):
//   24 version minor  25 major          0 size  4 offset in folder
//   26 folders  28 files  30 flags      8 folder index (FFFD, FFFF:
//   32 set id   34 cabinet number         continued from the previous
//   36 (flag 4) reserve sizes: 16-bit     cabinet)
//      header, 8-bit folder, 8-bit data 10 DOS date  12 time  14 attributes
//   then (flag 1) previous cabinet and disk names, (flag 2) next cabinet
//   and disk names, zero-terminated.
#include "archive/ListFormats.h"

#include <climits>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

constexpr int MaxCabinets = 1000;

std::string Canonical(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

class TCabFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 16; }

    void InitRead() override {
        m_visited.insert(Canonical(tv.ArchiveFile()));
        if (!ReadCabinetHeader(tv.CurrentPos)) EndWalk();
    }

    void ProcessHeader() override {
        if (m_filesLeft == 0) return NextCabinet();
        --m_filesLeft;
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        uint8_t e[16];
        if (!f.ReadExact(pos, e, sizeof e)) return Truncated();
        size_t used = 0;
        std::string name = ReadZString(pos + 16, 1024, used);
        if (used == 0) return Truncated();
        tv.CurrentPos = pos + 16 + static_cast<int64_t>(used);
        const uint16_t folder = GetU16(e + 8);
        // Parts continued from an earlier cabinet were listed with it; a
        // cabinet that follows none holds no such part.
        if (folder == 0xFFFD || folder == 0xFFFF) {
            if (!m_hasPrevious) tv.DoError(tv.Input().Name(), "0", ArcErr::BadFileHeader);
            if (m_filesLeft == 0) NextCabinet();
            return;
        }
        tv.FileName = SlashToBackslash(name);
        tv.PackedSize = tv.UnpackedSize = GetU32(e);
        tv.CRC = 0;
        tv.CrcBits = 32;
        tv.DateTime = DosDateTimeToDateTime((uint32_t(GetU16(e + 10)) << 16) | GetU16(e + 12));
        tv.ExternalAttr = GetU16(e + 14);
        tv.VersionMadeBy = tv.VersionNeeded = m_version;
        uint16_t type = 0;
        if (folder == 0xFFFE)
            type = m_types.empty() ? 0 : m_types.back();
        else if (folder < m_types.size())
            type = m_types[folder];
        tv.MethodNumber = type;
        tv.MethodName = TZipTV::MethodNameOf(TArcType::CAB, type);
        tv.ReportMember(pos);
        if (m_filesLeft == 0) NextCabinet();
    }

private:
    bool ReadCabinetHeader(int64_t base) {
        TArcFile& f = tv.Input();
        uint8_t h[36];
        if (!f.ReadExact(base, h, sizeof h)) {
            tv.RaiseError(tv.Input().Name(), "0", ArcErr::ReadError);
        }
        if (GetU32(h) != 0x4643534D) {
            tv.DoError(tv.Input().Name(), "0", ArcErr::BadFileHeader);
            return false;
        }
        const uint16_t flags = GetU16(h + 30);
        const size_t folders = GetU16(h + 26);
        m_filesLeft = GetU16(h + 28);
        m_hasPrevious = (flags & 1) != 0;
        m_version = static_cast<uint8_t>(h[25] * 10 + h[24]);
        int64_t p = base + 36;
        size_t folderReserve = 0;
        if (flags & 4) {
            uint8_t r[4];
            if (!f.ReadExact(p, r, 4)) tv.RaiseError(tv.Input().Name(), "0", ArcErr::ReadError);
            folderReserve = r[2];
            p += 4 + GetU16(r);
        }
        size_t used = 0;
        if (flags & 1) {
            for (int i = 0; i < 2; ++i) {
                ReadZString(p, 256, used);
                if (used == 0) tv.RaiseError(tv.Input().Name(), "0", ArcErr::ReadError);
                p += static_cast<int64_t>(used);
            }
        }
        m_next.clear();
        m_nextDisk.clear();
        if (flags & 2) {
            m_next = ReadZString(p, 256, used);
            if (used == 0) tv.RaiseError(tv.Input().Name(), "0", ArcErr::ReadError);
            p += static_cast<int64_t>(used);
            m_nextDisk = ReadZString(p, 256, used);
            if (used == 0) tv.RaiseError(tv.Input().Name(), "0", ArcErr::ReadError);
            p += static_cast<int64_t>(used);
        }
        m_types.clear();
        for (size_t i = 0; i < folders; ++i) {
            uint8_t fe[8];
            if (!f.ReadExact(p, fe, 8)) tv.RaiseError(tv.Input().Name(), "0", ArcErr::ReadError);
            m_types.push_back(GetU16(fe + 6));
            p += 8 + static_cast<int64_t>(folderReserve);
        }
        tv.CurrentPos = base + GetU32(h + 16);
        tv.EndPos = f.Size();
        if (m_filesLeft == 0 && m_next.empty()) EndWalk();
        return true;
    }

    // File entries announced by the cabinet header that the file no longer
    // holds.
    void RanOut() override {
        if (m_filesLeft > 0) Truncated();
    }

    void NextCabinet() {
        if (m_next.empty()) return EndWalk();
        const std::string& current = tv.Input().Name();
        const size_t slash = current.find_last_of('/');
        const std::string path =
            (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + m_next;
        if (!FileExists(path)) {
            tv.DoError(m_next, m_nextDisk, ArcErr::NextVolume);
            if (!FileExists(path)) tv.RaiseError(path, "0", ArcErr::FileNotFound);
        }
        // A cabinet naming itself, or one seen before, would loop.
        if (!m_visited.insert(Canonical(path)).second ||
            static_cast<int>(m_visited.size()) > MaxCabinets) {
            EndWalk();
            tv.RaiseError(path, "0", ArcErr::BadFileHeader);
        }
        if (!tv.OpenVolume(path)) tv.RaiseError(path, "0", ArcErr::ReadError);
        if (!ReadCabinetHeader(0)) EndWalk();
    }

    std::set<std::string> m_visited;
    std::vector<uint16_t> m_types;
    std::string m_next, m_nextDisk;
    size_t m_filesLeft = 0;
    bool m_hasPrevious = false; // the cabinet names one before it
    uint8_t m_version = 0;
};

} // namespace

std::unique_ptr<TListFormat> MakeCabFormat(TZipTV& tv) {
    return std::make_unique<TCabFormat>(tv);
}
