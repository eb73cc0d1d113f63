#include "ArcTestSupport.h"

#include "support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

const TListed* TListing::Find(const std::string& name) const {
    for (const TListed& m : Members)
        if (m.Name == name) return &m;
    return nullptr;
}

TListing ListArchive(const std::string& path, const std::string& fileSpec) {
    TListing out;
    TZipTV tv;
    tv.Loaded();
    tv.SetFileSpec(fileSpec);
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
    tv.SetArchiveFile(path);
    out.Kind = tv.ArcType();
    try {
        tv.Activate();
    } catch (const E_RAISE& e) {
        out.RaisedCode = e.Code();
    }
    return out;
}

bool HaveTool(const char* name) {
    int rc = 0;
    RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1", &rc);
    return rc == 0;
}

std::string RunCommand(const std::string& command, int* rc) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (rc) *rc = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = ::pclose(p);
    if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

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
    if (dir.empty()) return {};
    const std::string path = dir + "/archives/" + relative;
    return FileExists(path) ? path : std::string();
}

QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray b;
    for (int v : bytes)
        b.append(static_cast<char>(v));
    return b;
}

void PutU16(QByteArray& b, int at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2, '\0');
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void PutU32(QByteArray& b, int at, uint32_t v) {
    PutU16(b, at, static_cast<uint16_t>(v & 0xFFFF));
    PutU16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
