// TAR header block (512 bytes):
//   0 name (100)   100 mode   108 uid   116 gid   124 size (12)   136 mtime (12)
//   148 checksum (8)   156 type   157 link name (100)   257 magic "ustar"
//   POSIX ("ustar\0"): 345 name prefix (155)
//   GNU ("ustar  \0"): 386 sparse map (4 x offset, length), 482 extended
//   flag, 483 real size; extended sparse blocks hold 21 pairs and a flag
//   at 504.
// Numbers are octal text, or base-256 big-endian when bit 7 of the first
// byte is set. Header types that apply to the next header: 'L' long name,
// 'K' long link name, 'x' extended (pax) records, 'g' global records.
#include "archive/UnTar.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t Block = 512;
constexpr int64_t MaxMetaData = 1024 * 1024; // long names and pax records
constexpr size_t CopyPiece = 1024 * 1024;

int64_t TarNumber(const uint8_t* p, size_t len) {
    if (p[0] & 0x80) {
        if (p[0] == 0xFF) return -1; // negative: no size or time
        uint64_t v = p[0] & 0x7F;
        for (size_t i = 1; i < len; ++i) {
            if (v > (UINT64_MAX >> 9)) return INT64_MAX;
            v = (v << 8) | p[i];
        }
        return v > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v);
    }
    return OctalToInt(reinterpret_cast<const char*>(p), len);
}

// Both the unsigned sum and the signed one that some old tars wrote.
bool ChecksumOk(const uint8_t* b) {
    int64_t sum = 0, signedSum = 0;
    for (int i = 0; i < Block; ++i) {
        const uint8_t c = (i >= 148 && i < 156) ? 0x20 : b[i];
        sum += c;
        signedSum += static_cast<int8_t>(c);
    }
    const int64_t stored = OctalToInt(reinterpret_cast<const char*>(b + 148), 8);
    return stored == sum || stored == signedSum;
}

std::string Field(const uint8_t* p, size_t len) {
    return std::string(reinterpret_cast<const char*>(p),
                       strnlen(reinterpret_cast<const char*>(p), len));
}

int64_t RoundUp(int64_t n) {
    return n + ((Block - n % Block) % Block);
}

bool AllZero(const uint8_t* b) {
    return std::all_of(b, b + Block, [](uint8_t c) { return c == 0; });
}

// Decimal number, false on anything else or overflow.
bool ParseDecimal(const std::string& s, int64_t& v) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    v = std::stoll(s);
    return true;
}

struct TSparsePiece {
    int64_t Offset = 0;
    int64_t Length = 0;
};

// What the headers before a member say about it.
struct TPending {
    std::string LongName, LongLink;
    std::map<std::string, std::string> Pax;
    void Clear() {
        LongName.clear();
        LongLink.clear();
        Pax.clear();
    }
    const std::string* PaxValue(const char* key) const {
        auto it = Pax.find(key);
        return it == Pax.end() ? nullptr : &it->second;
    }
};

// "LEN key=value\n" records. Repeated GNU.sparse.offset / numbytes keys
// (the oldest pax sparse form) are joined into a GNU.sparse.map value.
void ReadPax(const std::string& data, std::map<std::string, std::string>& out) {
    size_t p = 0;
    while (p < data.size()) {
        const size_t sp = data.find(' ', p);
        if (sp == std::string::npos) return;
        int64_t len = 0;
        if (!ParseDecimal(data.substr(p, sp - p), len) || len <= 0 ||
            uint64_t(len) > data.size() - p || p + size_t(len) <= sp + 1)
            return;
        std::string rec = data.substr(sp + 1, p + size_t(len) - sp - 1);
        if (!rec.empty() && rec.back() == '\n') rec.pop_back();
        const size_t eq = rec.find('=');
        if (eq != std::string::npos) {
            const std::string key = rec.substr(0, eq), value = rec.substr(eq + 1);
            if (key == "GNU.sparse.offset" || key == "GNU.sparse.numbytes") {
                std::string& map = out["GNU.sparse.map"];
                if (!map.empty()) map += ',';
                map += value;
            } else {
                out[key] = value;
            }
        }
        p += size_t(len);
    }
}

// "o,l,o,l..." into pieces; false when damaged.
bool ParseSparseList(const std::string& text, std::vector<TSparsePiece>& pieces) {
    std::vector<int64_t> numbers;
    size_t p = 0;
    while (p <= text.size()) {
        size_t comma = text.find(',', p);
        if (comma == std::string::npos) comma = text.size();
        int64_t v = 0;
        if (!ParseDecimal(text.substr(p, comma - p), v)) return false;
        numbers.push_back(v);
        p = comma + 1;
        if (numbers.size() > 2 * 1000000) return false;
    }
    if (numbers.size() % 2) return false;
    for (size_t i = 0; i < numbers.size(); i += 2)
        pieces.push_back({numbers[i], numbers[i + 1]});
    return true;
}

std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    size_t p = 0;
    while (p <= path.size()) {
        size_t slash = path.find('/', p);
        if (slash == std::string::npos) slash = path.size();
        if (slash > p) parts.push_back(path.substr(p, slash - p));
        p = slash + 1;
    }
    return parts;
}

// Where a symbolic link really leads. The walk goes through the links
// already below base (made by earlier members, or there before) as the
// system would; "at" is the real folder reached, as parts below base.
// A target is refused when it leaves base, and also when a ".." follows a
// part that a later member could still turn into a link (a name not there
// yet, a file, a link): the link must stay inside whatever comes later.
class TLinkJudge {
public:
    explicit TLinkJudge(const std::string& base) : m_base(base) {}

    bool StaysInside(std::vector<std::string> at, const std::string& target) {
        m_hops = 0;
        m_unsettled = false;
        return Walk(at, target);
    }

private:
    bool Walk(std::vector<std::string>& at, const std::string& text) {
        if (text.empty() || text[0] == '/') return false;
        size_t floor = 0; // ".." never climbs back through a link or an unsettled part
        for (const std::string& part : PathParts(text)) {
            if (part == ".") continue;
            if (part == "..") {
                if (m_unsettled || at.size() <= floor) return false;
                at.pop_back();
                continue;
            }
            at.push_back(part);
            if (m_unsettled) continue;
            std::string path = m_base;
            for (size_t i = 0; i < at.size(); ++i)
                path += (i ? "/" : "") + at[i];
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))) {
                m_unsettled = true;
            } else if (S_ISLNK(st.st_mode)) {
                if (++m_hops > MaxLinkHops) return false;
                std::string next(size_t(PATH_MAX), '\0');
                const ssize_t n = ::readlink(path.c_str(), next.data(), next.size());
                if (n <= 0 || size_t(n) >= next.size()) return false;
                next.resize(size_t(n));
                at.pop_back();
                if (!Walk(at, next)) return false;
                floor = at.size();
            }
        }
        return true;
    }

    static constexpr int MaxLinkHops = 40; // as the system allows
    std::string m_base;
    int m_hops = 0;
    bool m_unsettled = false;
};

// True when no component of path after the first baseLength characters is
// a symbolic link (so that the path means what it says).
bool NoLinkBelow(const std::string& path, size_t baseLength) {
    for (size_t p = path.find('/', baseLength); p != std::string::npos; p = path.find('/', p + 1)) {
        struct stat st {};
        if (::lstat(path.substr(0, p).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
    }
    return true;
}

} // namespace

void TUnTAR::ExtractFiles() {
    BeginExtraction(ArcType() == TArcType::TAR);
    const std::string archive = ArchiveFile();
    const int64_t fileSize = InFile.Size();
    // A mask without '*' names one member; members chosen by name may be
    // several, and the walk looks for each.
    const bool singleFile = ExtractFileList.empty() && FileSpec().find('*') == std::string::npos;
    std::string base = ExtractDir();
    if (base.empty()) base = MakeOutputName("x").substr(0, OutputName.size() - 1);
    std::vector<uint8_t> buffer;

    // Copies count stored bytes from pos to the output at its current
    // place; a short read removes the output and raises 25135.
    int64_t copied = 0, total = 0;
    auto copyData = [&](int64_t pos, int64_t count) {
        buffer.resize(CopyPiece);
        while (count > 0) {
            const size_t want = size_t(std::min<int64_t>(count, int64_t(CopyPiece)));
            if (!InFile.ReadExact(pos, buffer.data(), want)) {
                ::close(OutFd);
                OutFd = -1;
                ::unlink(OutputName.c_str());
                RaiseError(OutputName, "0", ArcErr::ReadError);
            }
            if (!WriteOutput(buffer.data(), want)) RaiseError(OutputName, "0", ArcErr::WriteError);
            pos += int64_t(want);
            count -= int64_t(want);
            copied += int64_t(want);
            ReportProgress(false, total, copied);
        }
    };
    // Makes room at OutputName for a link: an earlier link or file there is
    // replaced, never written through; the archive being read never is.
    auto clearPlace = [&]() -> bool {
        if (IsSameFile(OutputName, archive)) return false;
        struct stat st {};
        if (::lstat(OutputName.c_str(), &st) != 0) return true;
        if (S_ISDIR(st.st_mode)) return false;
        return ::unlink(OutputName.c_str()) == 0;
    };
    // A member that is wanted but not made (a link that would lead out, a
    // folder in its place): reported as left out.
    auto skipNotice = [&] {
        ErrorSkipsMember = true;
        DoError(OutputName, "0", ArcErr::SkippedFile);
        ErrorSkipsMember = false;
    };
    TLinkJudge judge(base);

    TPending pending;
    int64_t pos = StartOffset - 1;
    uint8_t h[Block];
    while (!Cancel) {
        const size_t got = InFile.ReadAt(pos, h, Block);
        if (got == 0) break;
        if (got < size_t(Block)) {
            DoError(archive, "0", ArcErr::ReadError);
            break;
        }
        if (AllZero(h)) break;
        if (!ChecksumOk(h)) {
            // The walk ends here: name what the damaged header still says,
            // so that the report tells where the loss begins.
            const std::string damaged = Field(h, 100);
            DoError(MakeOutputName(damaged).empty() ? archive : OutputName, "0",
                    ArcErr::BadFileHeader);
            break;
        }
        const char type = char(h[156]);
        int64_t size = TarNumber(h + 124, 12);
        if (size < 0) size = 0;
        int64_t dataStart = pos + Block;

        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            if (size > MaxMetaData || dataStart + size > fileSize) {
                DoError(archive, "0", ArcErr::BadFileHeader);
                break;
            }
            std::string data(size_t(size), '\0');
            if (!InFile.ReadExact(dataStart, data.data(), data.size())) {
                DoError(archive, "0", ArcErr::ReadError);
                break;
            }
            if (type == 'L')
                pending.LongName = data.c_str();
            else if (type == 'K')
                pending.LongLink = data.c_str();
            else if (type == 'x')
                ReadPax(data, pending.Pax);
            pos = dataStart + RoundUp(size);
            continue;
        }

        // The member's own description, completed by what came before.
        std::string name = Field(h, 100);
        // The lister reports the name field without the spaces that pad
        // it, and the catalog shows that: a member is chosen by it too.
        std::string listed = name.substr(0, name.find_last_not_of(' ') + 1);
        const bool posix = std::memcmp(h + 257, "ustar", 6) == 0;
        if (posix && h[345] != 0) {
            const std::string prefix = Field(h + 345, 155) + "/";
            name = prefix + name;
            listed = prefix + listed;
        }
        if (!pending.LongName.empty()) name = listed = pending.LongName;
        std::string link = Field(h + 157, 100);
        if (!pending.LongLink.empty()) link = pending.LongLink;
        int64_t mtime = TarNumber(h + 136, 12);
        if (const std::string* v = pending.PaxValue("path")) name = listed = *v;
        if (const std::string* v = pending.PaxValue("linkpath")) link = *v;
        // A link names a member by its stored name: read as text as the
        // member's own name is, so that it leads to the file written.
        link = MemberNameText(link);
        if (const std::string* v = pending.PaxValue("size")) ParseDecimal(*v, size);
        if (const std::string* v = pending.PaxValue("mtime"))
            ParseDecimal(v->substr(0, v->find('.')), mtime);

        // Sparse members: the stored data are the listed pieces, one after
        // another; the file is realSize long with holes between them.
        bool sparse = false;
        int64_t realSize = size;
        std::vector<TSparsePiece> pieces;
        bool damaged = false;
        if (type == 'S') {
            sparse = true;
            realSize = TarNumber(h + 483, 12);
            auto addPieces = [&](const uint8_t* p, int count) {
                for (int i = 0; i < count; ++i, p += 24) {
                    if (p[0] == 0) break;
                    pieces.push_back({TarNumber(p, 12), TarNumber(p + 12, 12)});
                }
            };
            addPieces(h + 386, 4);
            bool extended = h[482] != 0;
            uint8_t ext[Block];
            while (extended) {
                if (!InFile.ReadExact(dataStart, ext, Block)) {
                    damaged = true;
                    break;
                }
                addPieces(ext, 21);
                extended = ext[504] != 0;
                dataStart += Block;
            }
        } else if (const std::string* major = pending.PaxValue("GNU.sparse.major")) {
            sparse = true;
            const std::string* real = pending.PaxValue("GNU.sparse.realsize");
            if (!real || !ParseDecimal(*real, realSize)) damaged = true;
            if (*major == "1") {
                // The map leads the data: count, then offset and length, one
                // number a line, padded to a block.
                int64_t count = -1, mapBytes = 0;
                std::string line;
                std::vector<int64_t> numbers;
                uint8_t c = 0;
                while (!damaged && (count < 0 || int64_t(numbers.size()) < 2 * count)) {
                    if (mapBytes >= size || mapBytes > MaxMetaData ||
                        !InFile.ReadExact(dataStart + mapBytes, &c, 1)) {
                        damaged = true;
                        break;
                    }
                    ++mapBytes;
                    if (c != '\n') {
                        line += char(c);
                        continue;
                    }
                    int64_t v = 0;
                    if (!ParseDecimal(line, v)) damaged = true;
                    line.clear();
                    if (count < 0)
                        count = v;
                    else
                        numbers.push_back(v);
                }
                for (size_t i = 0; i + 1 < numbers.size(); i += 2)
                    pieces.push_back({numbers[i], numbers[i + 1]});
                mapBytes = RoundUp(mapBytes);
                dataStart += mapBytes;
                size -= mapBytes;
            } else if (const std::string* map = pending.PaxValue("GNU.sparse.map")) {
                if (!ParseSparseList(*map, pieces)) damaged = true;
            }
            if (const std::string* n = pending.PaxValue("GNU.sparse.name")) name = *n;
        } else if (const std::string* v = pending.PaxValue("GNU.sparse.size")) {
            sparse = true;
            if (!ParseDecimal(*v, realSize)) damaged = true;
            const std::string* map = pending.PaxValue("GNU.sparse.map");
            if (!map || !ParseSparseList(*map, pieces)) damaged = true;
            if (const std::string* n = pending.PaxValue("GNU.sparse.name")) name = *n;
        }
        pending.Clear();
        // Pieces in order, inside the file, their data inside the member
        // (checked so that no sum can overflow).
        if (sparse && !damaged) {
            int64_t stored = 0, end = 0;
            if (realSize < 0) damaged = true;
            for (const TSparsePiece& p : pieces) {
                if (damaged || p.Offset < end || p.Length < 0 || p.Offset > realSize ||
                    p.Length > realSize - p.Offset) {
                    damaged = true;
                    break;
                }
                end = p.Offset + p.Length;
                stored += p.Length;
            }
            if (stored > size) damaged = true;
        }
        if (size < 0 || size > (int64_t(1) << 62)) damaged = true;
        if (damaged) {
            DoError(archive, "0", ArcErr::BadFileHeader);
            break;
        }
        const int64_t next = dataStart + RoundUp(size);
        const uint32_t dosTime = UnixTimeToDosDateTime(std::max<int64_t>(mtime, 0));

        const bool regular = type == '0' || type == 0 || type == '7' || type == 'S';
        // Devices and named pipes are not made: a notice says which.
        const bool special = type == '3' || type == '4' || type == '6';
        if (special && WantMember(name, 0, listed)) DoError(OutputName, "0", ArcErr::SkippedFile);
        // A folder carries no data; it is still the folder a user may choose.
        if (type == '5') WantMember(name, 0x10, listed);
        if ((regular || type == '1' || type == '2') && WantMember(name, 0, listed)) {
            const bool extract = BeginMember();
            if (extract && regular) {
                // The framework's output: what is there is replaced (never
                // the archive itself), a member that cannot be made skipped.
                OpenMemberOutput();
                if (!MemberSkipped()) {
                    copied = 0;
                    total = sparse ? realSize : size;
                    if (sparse) {
                        int64_t from = dataStart;
                        for (const TSparsePiece& p : pieces) {
                            if (::lseek(OutFd, p.Offset, SEEK_SET) < 0)
                                RaiseError(OutputName, "0", ArcErr::WriteError);
                            copyData(from, p.Length);
                            from += p.Length;
                        }
                        if (::ftruncate(OutFd, realSize) != 0)
                            RaiseError(OutputName, "0", ArcErr::WriteError);
                    } else {
                        copyData(dataStart, size);
                    }
                    CloseMemberOutput(dosTime);
                    if (OnEnd) OnEnd(*this, OutputName, true);
                }
            } else if (extract && type == '2') {
                const std::string rel = OutputName.substr(std::min(base.size(), OutputName.size()));
                const size_t slash = OutputName.find_last_of('/');
                const std::string folder =
                    slash == std::string::npos ? std::string() : OutputName.substr(0, slash + 1);
                std::vector<std::string> folderParts = PathParts(rel);
                if (!folderParts.empty()) folderParts.pop_back();
                if (!judge.StaysInside(folderParts, link) ||
                    OutputName.compare(0, base.size(), base) != 0 ||
                    (!folder.empty() && !ForceDirectoriesBelow(base, folder)) || !clearPlace()) {
                    skipNotice();
                } else if (::symlink(link.c_str(), OutputName.c_str()) != 0) {
                    DoError(OutputName, "0", ArcErr::OpenError);
                } else {
                    NothingExtracted = false;
                    if (OnEnd) OnEnd(*this, OutputName, true);
                }
            } else if (extract && type == '1') {
                // A hard link to a member extracted before, inside the target.
                const std::string out = OutputName;
                const std::string target = MakeOutputName(link);
                OutputName = out;
                struct stat st {};
                const size_t slash = out.find_last_of('/');
                const std::string folder =
                    slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
                if (target.empty() || target == out || target.compare(0, base.size(), base) != 0 ||
                    !NoLinkBelow(target, base.size()) || ::lstat(target.c_str(), &st) != 0 ||
                    !S_ISREG(st.st_mode) ||
                    (!folder.empty() && !ForceDirectoriesBelow(base, folder)) || !clearPlace()) {
                    skipNotice();
                } else if (::link(target.c_str(), out.c_str()) != 0) {
                    // Another file system or no right to link: a copy.
                    TArcFile source;
                    if (!source.Open(target)) {
                        DoError(out, "0", ArcErr::OpenError);
                    } else {
                        OpenMemberOutput();
                        buffer.resize(CopyPiece);
                        for (int64_t at = 0; at < source.Size();) {
                            const size_t n = source.ReadAt(at, buffer.data(), CopyPiece);
                            if (n == 0) RaiseError(out, "0", ArcErr::ReadError);
                            if (!WriteOutput(buffer.data(), n))
                                RaiseError(out, "0", ArcErr::WriteError);
                            at += int64_t(n);
                        }
                        CloseMemberOutput(dosTime);
                        if (OnEnd) OnEnd(*this, out, true);
                    }
                } else {
                    NothingExtracted = false;
                    if (OnEnd) OnEnd(*this, out, true);
                }
            }
            if (extract && singleFile && !NothingExtracted) break;
        }
        if (next <= pos) break;
        pos = next;
    }
    FinishExtraction();
}
