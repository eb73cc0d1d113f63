// TAR: 512-byte header blocks, each followed by its data rounded up to 512.
//
//   0   name (100)        124 size, octal (12; base-256 when bit 7 of the
//   100 mode (8)              first byte is set)
//   136 mtime, octal (12) 148 checksum, octal (8)
//   156 type flag         257 "ustar" magic      345 name prefix (155)
//
// GNU long names ('L') and POSIX extended headers ('x': path, size) apply
// to the header that follows them.
#include "archive/ListFormats.h"

#include <cstring>

namespace {

constexpr int64_t MaxLongName = 64 * 1024;

int64_t TarNumber(const uint8_t* p, size_t len) {
    if (p[0] & 0x80) {
        // Base-256, big-endian; a negative value (0xFF) is not a size.
        if (p[0] == 0xFF) return -1;
        uint64_t v = p[0] & 0x7F;
        for (size_t i = 1; i < len; ++i) {
            if (v > (UINT64_MAX >> 9)) return INT64_MAX;
            v = (v << 8) | p[i];
        }
        return v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
    }
    return OctalToInt(reinterpret_cast<const char*>(p), len);
}

bool ChecksumOk(const uint8_t* b) {
    int64_t sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? 0x20 : b[i];
    return OctalToInt(reinterpret_cast<const char*>(b + 148), 8) == sum;
}

std::string Field(const uint8_t* p, size_t len) {
    size_t n = 0;
    while (n < len && p[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

class TTarFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 512; }
    void InitRead() override {}

    void ProcessHeader() override {
        TArcFile& f = tv.Input();
        const int64_t pos = tv.CurrentPos;
        uint8_t b[512];
        if (!f.ReadExact(pos, b, 512)) return Truncated();
        const std::string field = Field(b, 100);
        std::string name = field;
        const bool noName = name.empty();
        // Trimmed: trailing spaces are padding.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (noName && m_longName.empty()) return EndWalk();
        if (!ChecksumOk(b)) {
            tv.DoError(tv.ArchiveFile(), "0", ArcErr::HeaderCrcError);
            return EndWalk();
        }
        // A name of spaces alone leaves nothing to list, yet it is a member
        // like any other, not the end of the archive: passed over (below).
        const bool spacesOnly = name.empty() && m_longName.empty();
        int64_t size = TarNumber(b + 124, 12);
        if (size < 0) {
            EndWalk();
            tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::BadFileHeader);
        }
        const uint8_t type = b[156];
        // The size an extended header gives is the size of the data that
        // follow (a member too big for the header's field): the walk moves
        // on by it.
        if (type != 'L' && type != 'x' && m_paxSize >= 0) size = m_paxSize;
        const int64_t dataStart = pos + 512;
        const int64_t blocks = (size / 512) + (size % 512 ? 1 : 0);
        const bool fits = size <= f.Size() && dataStart + blocks * 512 <= f.Size();
        const int64_t next = fits ? dataStart + blocks * 512 : tv.EndPos;

        if (type == 'L' || type == 'x') {
            if (!fits || size > MaxLongName) return Truncated();
            std::string data(static_cast<size_t>(size), '\0');
            if (!f.ReadExact(dataStart, data.data(), data.size())) return Truncated();
            if (type == 'L')
                m_longName = data.c_str();
            else
                ReadPax(data);
            tv.CurrentPos = next;
            return;
        }

        if (std::memcmp(b + 257, "ustar", 5) == 0 && b[345] != 0)
            name = Field(b + 345, 155) + "/" + name;
        if (!m_longName.empty()) name = m_longName;
        m_longName.clear();
        m_paxSize = -1;

        if (spacesOnly) {
            // The notice names the member passed over, its spaces kept.
            if (type == 0 || type == '0' || type == '1')
                tv.DoError(SlashToBackslash(name + field), "0", ArcErr::SkippedFile);
            tv.CurrentPos = next;
        } else if (type == 0 || type == '0' || type == '1') {
            tv.FileName = SlashToBackslash(name);
            tv.PackedSize = tv.UnpackedSize = static_cast<uint64_t>(size);
            tv.DateTime = UnixTimeToDateTime(TarNumber(b + 136, 12));
            tv.CRC = static_cast<uint32_t>(OctalToInt(reinterpret_cast<const char*>(b + 148), 8));
            tv.CrcBits = 32;
            tv.MethodNumber = 0;
            tv.MethodName = TZipTV::MethodNameOf(TArcType::TAR, 0);
            tv.CurrentPos = next;
            tv.ReportMember(pos);
        } else {
            tv.CurrentPos = next;
        }
        if (!fits) Truncated();
    }

private:
    // "LEN key=value\n" records; path and size are used.
    void ReadPax(const std::string& data) {
        size_t p = 0;
        while (p < data.size()) {
            size_t sp = data.find(' ', p);
            if (sp == std::string::npos) return;
            long len = std::strtol(data.c_str() + p, nullptr, 10);
            if (len <= 0 || p + static_cast<size_t>(len) > data.size()) return;
            std::string rec = data.substr(sp + 1, p + len - sp - 1);
            if (!rec.empty() && rec.back() == '\n') rec.pop_back();
            size_t eq = rec.find('=');
            if (eq != std::string::npos) {
                std::string key = rec.substr(0, eq), value = rec.substr(eq + 1);
                if (key == "path")
                    m_longName = value;
                else if (key == "size")
                    m_paxSize = std::strtoll(value.c_str(), nullptr, 10);
            }
            p += static_cast<size_t>(len);
        }
    }

    std::string m_longName;
    int64_t m_paxSize = -1;
};

} // namespace

std::unique_ptr<TListFormat> MakeTarFormat(TZipTV& tv) {
    return std::make_unique<TTarFormat>(tv);
}
