/*
 * Test helpers for the archive tests: they list an archive through TZipTV and gather its callbacks
 * into a TListing, render a listing as text so two can be compared, run shell commands and the
 * built tools, find fixture files, and build stored (uncompressed) archives in the RAR 5, RAR 2-4,
 * ZOO, LHA, ARC and ARJ layouts from TStoredMember lists. The builders share the little-endian
 * writer Le, the RAR 5 number writer Vint and one fixed DOS date and time. Each member's
 * ClaimedSize and ClaimedCrc, where set, replace the true values so a test can write headers that
 * disagree with their data.
 */
#include "ArcTestSupport.h"

#include "archive/Crc.h"
#include "support/PrivateTemp.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

// Returns the first member whose name matches exactly, or nullptr; the pointer is into Members and
// is valid only while Members is not changed.
const TListed* TListing::Find(const std::string& name) const {
    for (const TListed& m : Members)
        if (m.Name == name) return &m;
    return nullptr;
}

TListing ListArchive(const std::string& path, const std::string& fileSpec, bool oneOpen) {
    TListing out;
    TZipTV tv;
    tv.Loaded();
    tv.SetFileSpec(fileSpec);
    // Only non-fatal errors are kept, and only their codes; the two message strings are dropped.
    tv.OnError = [&](TZipCommon& s, const std::string&, const std::string&, int code) {
        if (!s.ErrorIsFatal) out.Notices.push_back(code);
    };
    tv.OnRead = [&](TZipTV& t, int64_t offset, int) {
        TListed m;
        m.Name = t.FileName;
        m.Size = t.UnpackedSize;
        m.Packed = t.PackedSize;
        m.Crc = t.CRC;
        m.Method = t.MethodName;
        m.Date = FormatDateTime(t.DateTime);
        m.Attr = t.ExternalAttr;
        m.Comment = t.FileComment;
        m.Offset = offset;
        m.Ratio = t.Ratio;
        m.MethodNumber = t.MethodNumber;
        out.Members.push_back(m);
    };
    tv.OnTotals = [&](TZipTV& t, int count) {
        out.Totals = count;
        out.ZipComment = t.ZipComment;
    };
    // An E_RAISE leaves its code in RaisedCode, and whatever the callbacks gathered before it is
    // still returned.
    try {
        if (oneOpen) {
            tv.ListArchive(path);
        } else {
            tv.SetArchiveFile(path);
            out.Kind = tv.ArcType();
            tv.Activate();
        }
    } catch (const E_RAISE& e) {
        out.RaisedCode = e.Code();
    }
    // With one open file the type is known only after ListArchive has run, so it is read here
    // rather than before listing.
    if (oneOpen) out.Kind = tv.ArcType();
    return out;
}

// One summary line, then one line per member with every field, so comparing two texts compares
// every field of both listings.
std::string ListingText(const TListing& l) {
    std::string s = "kind " + std::to_string(int(l.Kind)) + " raised " +
                    std::to_string(l.RaisedCode) + " totals " + std::to_string(l.Totals) +
                    " comment [" + l.ZipComment + "] notices";
    for (int n : l.Notices)
        s += " " + std::to_string(n);
    s += "\n";
    for (const TListed& m : l.Members)
        s += m.Name + " " + std::to_string(m.Size) + " " + std::to_string(m.Packed) + " " +
             std::to_string(m.Crc) + " " + m.Method + " " + m.Date + " " + std::to_string(m.Attr) +
             " " + std::to_string(m.Offset) + " " + std::to_string(m.Ratio) + " " +
             std::to_string(m.MethodNumber) + " [" + m.Comment + "]\n";
    return s;
}

bool HaveTool(const char* name) {
    int rc = 0;
    // "command -v" exits with 0 only when the name resolves to a command; its output is thrown
    // away.
    RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1", &rc);
    return rc == 0;
}

// Only standard output is captured. rc may be null; it gets -1 when popen fails or the shell did
// not exit normally, otherwise the exit status.
std::string RunCommand(const std::string& command, int* rc) {
    std::string out;
    // The archivers' temporary files go to the short folder (ToolEnvironment).
    const std::string line =
        "TMPDIR=" + ShellQuote(test_process::ToolFolder()) + "; export TMPDIR; " + command;
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) {
        if (rc) *rc = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    // fread returns 0 at end of output, which ends the loop.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = ::pclose(p);
    if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Wraps the string in single quotes; each quote inside becomes '\'' (close, escaped quote,
// reopen), so "it's" becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string FixturePath(const std::string& relative) {
    // The shared folder beside the checkout; a worktree elsewhere may name
    // it through CARTOVANE_FIXTURES_DIR.
    std::string dir = FixturesDir().toStdString();
    if (dir.empty()) {
        const char* env = std::getenv("CARTOVANE_FIXTURES_DIR");
        dir = env ? env : "";
    }
    // An empty result means no fixtures are available; callers test empty() to skip.
    if (dir.empty()) return {};
    const std::string path = dir + "/archives/" + relative;
    // A missing file also gives an empty path rather than a path that fails later.
    return FileExists(path) ? path : std::string();
}

std::string SamplePath(const std::string& sample) {
    // rfind with position 0 tests for the "corpus/" prefix; those samples come from the source
    // tree's fuzz folder.
    if (sample.rfind("corpus/", 0) == 0) {
        const std::string path = CARTOVANE_SOURCE_DIR "/fuzz/" + sample;
        return FileExists(path) ? path : std::string();
    }
    return FixturePath(sample);
}

QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray b;
    // Each int is cut to a char, so values such as 0xEA come out as that byte.
    for (int v : bytes)
        b.append(static_cast<char>(v));
    return b;
}

void PutU16(QByteArray& b, int at, uint16_t v) {
    // Writing past the end grows the array with zeros, so fields can be set beyond the current
    // size, as PutU32(arc, 15, 3) does on a 15-byte array.
    if (b.size() < at + 2) b.resize(at + 2, '\0');
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void PutU32(QByteArray& b, int at, uint32_t v) {
    // Low half first, giving little-endian order: 0x12345678 is stored as 78 56 34 12.
    PutU16(b, at, static_cast<uint16_t>(v & 0xFFFF));
    PutU16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

namespace {

// Appends the low `bytes` bytes of v, lowest first; higher bits are dropped, so Le(s, 0x12345678,
// 2) appends 78 56.
void Le(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
}

// Seven bits per byte, lowest group first, with the top bit set while more follow: 300 becomes AC
// 02. The do-while writes a single 00 for zero.
void Vint(std::string& out, uint64_t v) {
    do {
        out += char((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        v >>= 7;
    } while (v);
}

// A RAR 5 block: CRC-32 of what follows, the header's size, the header.
std::string Rar5Block(const std::string& header) {
    std::string sized;
    // The size number covers only the header, while the CRC covers the size number and the header
    // together.
    Vint(sized, header.size());
    sized += header;
    std::string b;
    Le(b, Crc32(sized.data(), sized.size()), 4);
    return b + sized;
}

// Splits at the last '/': "a/b/c" gives {"a/b", "c"}, and a name with no slash has an empty
// folder.
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// DOS date packs the year since 1980 into bits 9-15, the month into 5-8 and the day into 0-4
// (2001-02-03); the time packs hours, minutes and seconds halved, here 04:05:06.
constexpr uint16_t DosDate = ((2001 - 1980) << 9) | (2 << 5) | 3;
constexpr uint16_t DosTime = (4 << 11) | (5 << 5) | 3;

} // namespace

std::string StoredRar5(const std::vector<TStoredMember>& members) {
    std::string main, end;
    // The main block and the end block each hold three zero-valued or small numbers and nothing
    // else.
    for (int v : {1, 0, 0})
        Vint(main, uint64_t(v));
    for (int v : {5, 0, 0})
        Vint(end, uint64_t(v));
    std::string out = std::string("Rar!\x1A\x07\x01\x00", 8) + Rar5Block(main);
    using TTime = TStoredMember::TRar5Time;
    for (const TStoredMember& m : members) {
        // File-time extra record: size, type 3, flags (0x01 Unix form,
        // 0x02 modification time, 0x10 nanoseconds follow), the time.
        std::string extra;
        // None and Base write no extra record; Base puts the time among the fixed fields instead.
        if (m.Rar5TimeForm != TTime::None && m.Rar5TimeForm != TTime::Base) {
            std::string record;
            Vint(record, 3);
            if (m.Rar5TimeForm == TTime::ExtraWindows) {
                Vint(record, 0x02);
                // 100-ns ticks since 1601: 11644473600 seconds separate 1601 from 1970, and
                // 1234567 ticks add a non-zero fraction; a time of 0 gives 116444736001234567.
                Le(record, uint64_t(m.Rar5Time + 11644473600LL) * 10000000 + 1234567, 8);
            } else {
                const bool ns = m.Rar5TimeForm == TTime::ExtraUnixNanoseconds;
                // 0x13 is 0x03 plus the 0x10 bit, which makes the 4-byte nanoseconds follow the
                // seconds.
                Vint(record, ns ? 0x13 : 0x03);
                Le(record, uint64_t(m.Rar5Time), 4);
                if (ns) Le(record, 987654321, 4);
            }
            Vint(extra, record.size());
            extra += record;
        }
        // A name ending in "/" is a folder entry: no data, no CRC.
        const bool folder = !m.Name.empty() && m.Name.back() == '/';
        // The trailing '/' only marks a folder and is not stored in the name.
        const std::string name = folder ? m.Name.substr(0, m.Name.size() - 1) : m.Name;
        std::string file;
        Vint(file, 2);
        Vint(file, extra.empty() ? 2 : 3); // a data area [and an extra area] follow
        if (!extra.empty()) Vint(file, extra.size());
        Vint(file, m.Data.size());
        // A folder, or the CRC is present; [the time is present].
        Vint(file, (folder ? 1 : 4) | (m.Rar5TimeForm == TTime::Base ? 2 : 0));
        // ClaimedSize may state an unpacked size that differs from the data actually stored.
        Vint(file, m.ClaimedSize.value_or(m.Data.size()));
        Vint(file, folder ? 0x10 : 0x20);
        if (m.Rar5TimeForm == TTime::Base) Le(file, uint64_t(m.Rar5Time), 4);
        // Folders get no CRC field, which matches the flag bit chosen above.
        if (!folder) Le(file, m.ClaimedCrc.value_or(Crc32(m.Data.data(), m.Data.size())), 4);
        Vint(file, 0); // stored
        Vint(file, 1);
        Vint(file, name.size());
        file += name + extra;
        out += Rar5Block(file) + m.Data;
    }
    return out + Rar5Block(end);
}

namespace {

// A RAR 2-4 block: the low half of the header's CRC-32, then the header.
std::string Rar4Block(uint8_t type, uint16_t flags, const std::string& body) {
    std::string h(1, char(type));
    Le(h, flags, 2);
    // The size counts the 7 fixed bytes (CRC, type, flags, size) plus the body.
    Le(h, 7 + body.size(), 2);
    h += body;
    std::string b;
    // The CRC covers everything from the type byte onward, and only its low 16 bits are kept.
    Le(b, Crc32(h.data(), h.size()) & 0xFFFF, 2);
    return b + h;
}

} // namespace

std::string StoredRar4(const std::vector<TStoredMember>& members) {
    std::string out = std::string("Rar!\x1A\x07\x00", 7) + Rar4Block(0x73, 0, std::string(6, '\0'));
    for (const TStoredMember& m : members) {
        std::string name = m.Name;
        for (char& c : name)
            if (c == '/') c = '\\';
        std::string file;
        // The packed size is always the real data length; only the unpacked size and the CRC can
        // be claimed.
        Le(file, m.Data.size(), 4);
        Le(file, m.ClaimedSize.value_or(m.Data.size()), 4);
        file += char(0); // made on DOS
        Le(file, m.ClaimedCrc.value_or(Crc32(m.Data.data(), m.Data.size())), 4);
        // The date goes in the high 16 bits and the time in the low 16 bits of one field.
        Le(file, uint32_t(DosDate) << 16 | DosTime, 4);
        file += char(29);   // version 2.9
        file += char(0x30); // stored
        Le(file, name.size(), 2);
        Le(file, 0x20, 4);
        out += Rar4Block(0x74, 0x8000, file + name) + m.Data;
    }
    return out + Rar4Block(0x7B, 0x4000, std::string());
}

std::string StoredZoo(const std::vector<TStoredMember>& members) {
    constexpr uint32_t Tag = 0xFDC4A7DC;
    constexpr size_t Header = 58, Entry = 58;
    // A 58-byte archive header: text, the tag at 20, the first entry's offset at 24 and its
    // negation at 28.
    std::string out(Header, '\0');
    out.replace(0, 18, "ZOO 2.10 Archive.\x1A");
    std::string tag;
    Le(tag, Tag, 4);
    out.replace(20, 4, tag);
    std::string first;
    Le(first, Header, 4);
    Le(first, uint32_t(-int32_t(Header)), 4);
    out.replace(24, 8, first);
    for (const TStoredMember& m : members) {
        const auto [folder, name] = FolderAndName(m.Name);
        std::string var;
        // Both lengths count the terminating zero; the folder length is 0 when there is no folder.
        var += char(name.size() + 1);
        var += char(folder.empty() ? 0 : folder.size() + 1);
        var += name + '\0';
        if (!folder.empty()) var += folder + '\0';
        const size_t at = out.size();
        // Data starts after the 56 fixed bytes and the variable part, and the next entry follows
        // the data: the first entry at 58 for "a.txt" has an 8-byte variable part, so data starts
        // at 122.
        const size_t data = at + 56 + var.size();
        std::string e(Entry, '\0');
        e.replace(0, 4, tag);
        e[4] = 2; // type 2: long name and folder
        e[5] = 0; // stored
        std::string f;
        Le(f, data + m.Data.size(), 4); // next entry
        Le(f, data, 4);
        Le(f, DosDate, 2);
        Le(f, DosTime, 2);
        Le(f, Crc16(m.Data.data(), m.Data.size()), 2);
        Le(f, m.ClaimedSize.value_or(m.Data.size()), 4);
        Le(f, m.Data.size(), 4);
        e.replace(6, f.size(), f);
        e[28] = 2;
        e[29] = 1;
        // The fixed short-name field holds at most 12 bytes, so a longer name is cut there.
        e.replace(38, std::min<size_t>(name.size(), 12), name.substr(0, 12));
        std::string v;
        Le(v, var.size(), 2);
        e.replace(51, 2, v);
        // The entry's own CRC, taken with its field zero, as archivers write it.
        std::string crc;
        Le(crc, Crc16((e.substr(0, 56) + var).data(), 56 + var.size()), 2);
        e.replace(54, 2, crc);
        // Only 56 of the 58 bytes of e are written; the full 58 are used only by the terminating
        // entry.
        out += e.substr(0, 56) + var + m.Data;
    }
    std::string end(Entry, '\0'); // the terminating entry points nowhere
    end.replace(0, 4, tag);
    return out + end;
}

std::string StoredLhaAtLevel(const std::vector<TStoredMember>& members, int level) {
    std::string out;
    for (const TStoredMember& m : members) {
        const auto [folder, name] = FolderAndName(m.Name);
        const uint16_t crc = Crc16(m.Data.data(), m.Data.size());
        const uint64_t size = m.ClaimedSize.value_or(m.Data.size());
        std::string dir = folder;
        // Folder levels are separated by 0xFF bytes, and one more 0xFF ends the folder.
        for (char& c : dir)
            if (c == '/') c = char(0xFF);
        if (!dir.empty()) dir += char(0xFF);
        // Extended headers: type, data, the next one's size.
        std::string dirExt = dir.empty() ? std::string() : "\x02" + dir;
        // The folder header is always the last one, so the next header's size written after it is
        // 0.
        if (!dirExt.empty()) Le(dirExt, 0, 2);
        if (level == 0 || level == 1) {
            // The name in the header itself; at level 0 with its folder,
            // "\" between folders.
            std::string stored = name;
            if (level == 0 && !folder.empty()) {
                stored = folder + '\\' + name;
                for (char& c : stored)
                    if (c == '/') c = '\\';
            }
            const std::string ext = level == 1 ? dirExt : std::string();
            std::string h = "-lh0-";
            // At level 1 the extended headers sit between the header and the data, so the packed
            // size counts them too.
            Le(h, m.Data.size() + ext.size(), 4);
            Le(h, size, 4);
            Le(h, uint32_t(DosDate) << 16 | DosTime, 4);
            h += char(0x20);
            h += char(level);
            h += char(stored.size());
            h += stored;
            Le(h, crc, 2);
            if (level == 1) {
                h += 'U';
                Le(h, ext.size(), 2);
            }
            // The checksum is the byte sum, modulo 256, of the header after its two leading bytes
            // (length and checksum).
            uint8_t sum = 0;
            for (char c : h)
                sum = uint8_t(sum + uint8_t(c));
            // The length byte counts h only; a header longer than 255 bytes would be cut by
            // char().
            out += char(h.size()) + std::string(1, char(sum)) + h + ext + m.Data;
            continue;
        }
        std::string nameExt = "\x01" + name;
        Le(nameExt, dirExt.empty() ? 0 : dirExt.size(), 2);
        const std::string ext = nameExt + dirExt;
        std::string h;
        // 26 is the fixed part's length, including this two-byte size field; the total also counts
        // all extended headers.
        Le(h, 26 + ext.size(), 2);
        h += "-lh0-";
        Le(h, m.Data.size(), 4);
        Le(h, size, 4);
        Le(h, 981173106, 4); // 2001-02-03, Unix time
        h += char(0x20);
        h += char(2); // level 2
        Le(h, crc, 2);
        h += 'U';
        // The first extended header's size is given in the fixed part; each extended header then
        // gives the size of the one after it.
        Le(h, nameExt.size(), 2);
        out += h + ext + m.Data;
    }
    // A header of length 0 ends the archive.
    return out + '\0';
}

std::string StoredLha(const std::vector<TStoredMember>& members) {
    return StoredLhaAtLevel(members, 2);
}

std::string StoredArc(const std::vector<TStoredMember>& members) {
    // Each member: 1A, method, name (13 bytes, zero-padded), packed size,
    // DOS date and time, CRC-16, unpacked size; the archive ends in 1A 00.
    std::string out;
    for (const TStoredMember& m : members) {
        // ARC keeps no folders: only the last part of the name, cut to 12 bytes and zero-padded to
        // 13.
        std::string name = FolderAndName(m.Name).second.substr(0, 12);
        name.resize(13, '\0');
        out += "\x1A\x02" + name;
        Le(out, m.Data.size(), 4);
        Le(out, DosDate, 2);
        Le(out, DosTime, 2);
        Le(out, Crc16(m.Data.data(), m.Data.size()), 2);
        Le(out, m.ClaimedSize.value_or(m.Data.size()), 4);
        out += m.Data;
    }
    return out + std::string("\x1A\x00", 2);
}

std::string StoredArj(const std::vector<TStoredMember>& members) {
    // A basic header: 60 EA, its size, the 30 fixed bytes (first header
    // size, versions, host, flags, method, file type, date-time, sizes,
    // CRC, ...), name and comment, its CRC-32; no extended header.
    auto header = [](uint8_t fileType, const std::string& name, const std::string& data,
                     uint64_t size) {
        std::string b;
        b += char(30);
        b += char(11); // made by
        b += char(1);  // needed
        b += char(0);  // DOS
        b += char(0);  // flags
        b += char(0);  // stored
        b += char(fileType);
        b += char(0);
        Le(b, uint32_t(DosDate) << 16 | DosTime, 4);
        Le(b, data.size(), 4);
        Le(b, size, 4);
        Le(b, Crc32(data.data(), data.size()), 4);
        Le(b, 0, 6); // name position, access mode, host data
        // The name is followed by an empty comment, each ending in a zero byte.
        b += name + '\0' + '\0';
        std::string out = "\x60\xEA";
        Le(out, b.size(), 2);
        out += b;
        Le(out, Crc32(b.data(), b.size()), 4);
        Le(out, 0, 2);
        return out + data;
    };
    // The first header describes the archive itself: file type 2, named "t.arj", no data.
    std::string out = header(2, "t.arj", std::string(), 0);
    for (const TStoredMember& m : members)
        out += header(0, m.Name, m.Data, m.ClaimedSize.value_or(m.Data.size()));
    // A header whose size is 0 ends the archive.
    return out + std::string("\x60\xEA\x00\x00", 4);
}

// Tools are found under the build folder as tools/<tool>/<tool>.
QString ArcToolPath(const QString& tool) {
    return QStringLiteral(CARTOVANE_BINARY_DIR "/tools/") + tool + "/" + tool;
}

// Runs the command through /bin/sh -c in dir with ARCLIST and ARCEXTRACT naming the built tools,
// waits up to 120 seconds, and returns the exit code (-1 after an abnormal exit), raw standard
// output and standard error read as UTF-8.
TShellRun ToolShell(const QString& command, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ARCLIST", ArcToolPath("arclist"));
    env.insert("ARCEXTRACT", ArcToolPath("arcextract"));
    p.setProcessEnvironment(env);
    p.start("/bin/sh", {"-c", command});
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

// Reads the first entry of "disks" and maps each folder's name to its files' names; a folder name
// that appears twice keeps only the later list.
std::map<QString, QStringList> CataloguedMembers(const QByteArray& json) {
    std::map<QString, QStringList> out;
    const QJsonObject disk =
        QJsonDocument::fromJson(json).object()["disks"].toArray()[0].toObject();
    for (const QJsonValue& folder : disk["folders"].toArray()) {
        QStringList names;
        for (const QJsonValue& file : folder.toObject()["files"].toArray())
            names << file.toObject()["name"].toString();
        out[folder.toObject()["name"].toString()] = names;
    }
    return out;
}
