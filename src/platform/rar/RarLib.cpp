#include "platform/rar/RarLib.h"

#include <archive.h>
#include <archive_entry.h>
#ifdef CARTOVANE_HAVE_UNARR
#include <unarr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool Exists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Volumes of a ".partN.rar" set, starting with the given one.
std::vector<std::string> VolumeNames(const std::string& first) {
    std::vector<std::string> names{first};
    const std::string suffix = ".rar";
    size_t part = first.rfind(".part");
    if (part == std::string::npos || first.size() < suffix.size() ||
        first.compare(first.size() - suffix.size(), suffix.size(), suffix) != 0)
        return names;
    std::string digits = first.substr(part + 5, first.size() - suffix.size() - part - 5);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return names;
    long n = std::strtol(digits.c_str(), nullptr, 10);
    for (int i = 1; i < 1000; ++i) {
        std::string num = std::to_string(n + i);
        if (num.size() < digits.size()) num.insert(0, digits.size() - num.size(), '0');
        std::string next = first.substr(0, part + 5) + num + suffix;
        if (!Exists(next)) break;
        names.push_back(next);
    }
    return names;
}

uint32_t UnixToDos(time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80)
        return (0u << 25) | (1u << 21) | (1u << 16); // 1980-01-01
    if (tm.tm_year > 207) tm.tm_year = 207;
    return static_cast<uint32_t>(((tm.tm_year - 80) << 25) | ((tm.tm_mon + 1) << 21) |
                                 (tm.tm_mday << 16) | (tm.tm_hour << 11) | (tm.tm_min << 5) |
                                 (tm.tm_sec / 2));
}

void CopyName(char (&dest)[260], const char* src) {
    std::snprintf(dest, sizeof dest, "%s", src ? src : "");
}

// Safe output path below destPath: no absolute parts, no "..".
std::string OutputPath(const char* destPath, const char* destName, const std::string& stored) {
    if (destName && *destName) return destName;
    std::string out = destPath ? destPath : "";
    if (!out.empty() && out.back() != '/') out += '/';
    std::string part;
    std::vector<std::string> parts;
    for (char c : stored + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != "." && part != "..") parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (parts.empty()) return std::string();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    // Create the folders on the way.
    for (size_t p = out.find('/', 1); p != std::string::npos; p = out.find('/', p + 1))
        ::mkdir(out.substr(0, p).c_str(), 0755);
    return out;
}

// What libarchive does not tell of a RAR 5 member (packed size, CRC,
// method, version), read from the first volume's file headers. Block:
// CRC-32 (4), header size (vint), type, flags [, extra size] [, data size];
// file header (type 2): file flags, unpacked size, attributes [, mtime]
// [, CRC-32], compression info, host OS, name length, name.
struct TRar5File {
    std::string Name;
    uint64_t Packed = 0;
    uint32_t Crc = 0;
    unsigned Method = 0;
    unsigned Version = 0;
};

class TVintReader {
public:
    TVintReader(const std::vector<uint8_t>& b, size_t pos) : m_b(b), m_p(pos) {}
    bool Vint(uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64 && m_p < m_b.size(); shift += 7) {
            const uint8_t c = m_b[m_p++];
            v |= uint64_t(c & 0x7F) << shift;
            if (!(c & 0x80)) return true;
        }
        return false;
    }
    bool U32(uint32_t& v) {
        if (m_p + 4 > m_b.size()) return false;
        v = uint32_t(m_b[m_p]) | uint32_t(m_b[m_p + 1]) << 8 | uint32_t(m_b[m_p + 2]) << 16 |
            uint32_t(m_b[m_p + 3]) << 24;
        m_p += 4;
        return true;
    }
    size_t Pos() const { return m_p; }

private:
    const std::vector<uint8_t>& m_b;
    size_t m_p;
};

std::vector<TRar5File> ScanRar5(const std::string& path, std::string* comment = nullptr) {
    std::vector<TRar5File> files;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return files;
    std::vector<uint8_t> head(8);
    int64_t pos = 8;
    if (std::fread(head.data(), 1, 8, f) != 8 ||
        std::memcmp(head.data(), "Rar!\x1A\x07\x01\x00", 8) != 0) {
        std::fclose(f);
        return files;
    }
    for (int blocks = 0; blocks < 1000000; ++blocks) {
        // CRC and the header size's vint (at most 3 bytes for 2 MB headers).
        std::vector<uint8_t> pre(7);
        if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0) break;
        const size_t got = std::fread(pre.data(), 1, pre.size(), f);
        pre.resize(got);
        TVintReader r0(pre, 4);
        uint64_t headSize = 0;
        if (got < 5 || !r0.Vint(headSize) || headSize == 0 || headSize > 2 * 1024 * 1024) break;
        const int64_t headStart = pos + static_cast<int64_t>(r0.Pos());
        std::vector<uint8_t> h(static_cast<size_t>(headSize));
        if (std::fseek(f, static_cast<long>(headStart), SEEK_SET) != 0 ||
            std::fread(h.data(), 1, h.size(), f) != h.size())
            break;
        TVintReader r(h, 0);
        uint64_t type = 0, flags = 0, extra = 0, data = 0;
        if (!r.Vint(type) || !r.Vint(flags)) break;
        if ((flags & 1) && !r.Vint(extra)) break;
        if ((flags & 2) && !r.Vint(data)) break;
        if (type == 4 || type == 5) // encrypted headers follow, or the end
            break;
        if (type == 3 && comment) {
            // Service header "CMT": the archive comment, readable when stored.
            uint64_t fileFlags = 0, unpacked = 0, attr = 0, comp = 0, host = 0, nameLen = 0;
            uint32_t skip = 0;
            if (r.Vint(fileFlags) && r.Vint(unpacked) && r.Vint(attr) &&
                (!(fileFlags & 2) || r.U32(skip)) && (!(fileFlags & 4) || r.U32(skip)) &&
                r.Vint(comp) && r.Vint(host) && r.Vint(nameLen) && nameLen == 3 &&
                r.Pos() + 3 <= h.size() && std::memcmp(h.data() + r.Pos(), "CMT", 3) == 0 &&
                ((comp >> 7) & 7) == 0 && data == unpacked && data <= 65536) {
                std::string text(static_cast<size_t>(data), '\0');
                if (std::fseek(f, static_cast<long>(headStart + headSize), SEEK_SET) == 0 &&
                    std::fread(text.data(), 1, text.size(), f) == text.size())
                    *comment = text;
            }
        }
        if (type == 2) {
            TRar5File file;
            uint64_t fileFlags = 0, unpacked = 0, attr = 0, comp = 0, host = 0, nameLen = 0;
            uint32_t mtime = 0, crc = 0;
            if (!r.Vint(fileFlags) || !r.Vint(unpacked) || !r.Vint(attr)) break;
            if ((fileFlags & 2) && !r.U32(mtime)) break;
            if ((fileFlags & 4) && !r.U32(crc)) break;
            if (!r.Vint(comp) || !r.Vint(host) || !r.Vint(nameLen) || nameLen > h.size() - r.Pos())
                break;
            file.Name.assign(reinterpret_cast<const char*>(h.data() + r.Pos()), nameLen);
            file.Packed = data;
            file.Crc = crc;
            file.Method = static_cast<unsigned>((comp >> 7) & 7);
            file.Version = static_cast<unsigned>(comp & 0x3F);
            files.push_back(file);
        }
        if (data > (uint64_t(1) << 62)) break; // no real file is that large
        const int64_t next =
            headStart + static_cast<int64_t>(headSize) + static_cast<int64_t>(data);
        if (next <= pos) break;
        pos = next;
    }
    std::fclose(f);
    return files;
}

class TRarBackend {
public:
    virtual ~TRarBackend() = default;
    virtual int ReadHeader(RARHeaderData& h) = 0;
    // Delivers the current member's data in pieces; false on bad data.
    virtual int ReadData(const std::function<bool(const void*, size_t)>& sink) = 0;
    virtual void Skip() = 0;
    std::string ArcName;
    std::string Comment; // the archive comment, where it can be read
    std::string CurrentName;
    bool CurrentIsDir = false;
    RARChangeVolProc VolProc = nullptr;
    RARProcessDataProc DataProc = nullptr;
};

class TLibArchiveBackend : public TRarBackend {
public:
    ~TLibArchiveBackend() override {
        if (m_a) archive_read_free(m_a);
    }
    bool Open(const std::string& name) {
        ArcName = name;
        m_a = archive_read_new();
        if (!m_a) return false;
        archive_read_support_format_rar5(m_a);
        archive_read_support_format_rar(m_a);
        m_volumes = VolumeNames(name);
        std::vector<const char*> list;
        for (auto& v : m_volumes)
            list.push_back(v.c_str());
        list.push_back(nullptr);
        m_rar5 = ScanRar5(name, &Comment);
        return archive_read_open_filenames(m_a, list.data(), 64 * 1024) == ARCHIVE_OK;
    }
    int ReadHeader(RARHeaderData& h) override {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(m_a, &e);
        if (r == ARCHIVE_EOF) return ERAR_END_ARCHIVE;
        if (r < ARCHIVE_WARN || !e) return ERAR_BAD_ARCHIVE;
        const char* name = archive_entry_pathname_utf8(e);
        if (!name) name = archive_entry_pathname(e);
        CurrentName = name ? name : "";
        CopyName(h.ArcName, ArcName.c_str());
        CopyName(h.FileName, CurrentName.c_str());
        const mode_t mode = archive_entry_mode(e);
        CurrentIsDir = S_ISDIR(mode);
        h.Flags = CurrentIsDir ? 0x20 : 0;
        h.UnpSize = archive_entry_size_is_set(e) ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
        h.PackSize = 0;
        h.HostOS = 0;
        h.FileCRC = 0;
        h.FileTime = UnixToDos(archive_entry_mtime(e));
        h.UnpVer = archive_format(m_a) == ARCHIVE_FORMAT_RAR_V5 ? 50 : 29;
        h.Method = 0;
        // Fill in from the member's own header, matched by order and name.
        for (size_t i = m_next; i < m_rar5.size(); ++i) {
            if (m_rar5[i].Name == CurrentName) {
                h.PackSize = m_rar5[i].Packed;
                h.FileCRC = m_rar5[i].Crc;
                h.Method = '0' + m_rar5[i].Method;
                m_next = i + 1;
                break;
            }
        }
        h.FileAttr = (CurrentIsDir ? 0x10u : 0x20u) | ((mode & 0200) ? 0u : 0x01u);
        h.CmtSize = 0;
        h.CmtState = 0;
        return ERAR_SUCCESS;
    }
    int ReadData(const std::function<bool(const void*, size_t)>& sink) override {
        std::vector<char> buf(64 * 1024);
        for (;;) {
            la_ssize_t n = archive_read_data(m_a, buf.data(), buf.size());
            if (n == 0) return ERAR_SUCCESS;
            if (n < 0) return ERAR_BAD_DATA;
            if (!sink(buf.data(), static_cast<size_t>(n))) return ERAR_EWRITE;
        }
    }
    void Skip() override { archive_read_data_skip(m_a); }

private:
    archive* m_a = nullptr;
    std::vector<std::string> m_volumes;
    std::vector<TRar5File> m_rar5;
    size_t m_next = 0;
};

#ifdef CARTOVANE_HAVE_UNARR
class TUnarrBackend : public TRarBackend {
public:
    ~TUnarrBackend() override {
        if (m_ar) ar_close_archive(m_ar);
        if (m_stream) ar_close(m_stream);
    }
    bool Open(const std::string& name) {
        ArcName = name;
        m_stream = ar_open_file(name.c_str());
        if (!m_stream) return false;
        m_ar = ar_open_rar_archive(m_stream);
        return m_ar != nullptr;
    }
    int ReadHeader(RARHeaderData& h) override {
        if (!ar_parse_entry(m_ar)) return ar_at_eof(m_ar) ? ERAR_END_ARCHIVE : ERAR_BAD_ARCHIVE;
        const char* name = ar_entry_get_name(m_ar);
        CurrentName = name ? name : "";
        CurrentIsDir = false;
        CopyName(h.ArcName, ArcName.c_str());
        CopyName(h.FileName, CurrentName.c_str());
        h.Flags = 0;
        h.UnpSize = ar_entry_get_size(m_ar);
        h.PackSize = 0;
        h.FileCRC = 0;
        // Windows file time: 100 ns steps since 1601.
        const int64_t ft = ar_entry_get_filetime(m_ar);
        h.FileTime = UnixToDos(static_cast<time_t>(ft / 10000000 - 11644473600LL));
        h.UnpVer = 29;
        h.Method = 0;
        h.FileAttr = 0x20;
        return ERAR_SUCCESS;
    }
    int ReadData(const std::function<bool(const void*, size_t)>& sink) override {
        size_t left = ar_entry_get_size(m_ar);
        std::vector<char> buf(64 * 1024);
        while (left > 0) {
            size_t n = left < buf.size() ? left : buf.size();
            if (!ar_entry_uncompress(m_ar, buf.data(), n)) return ERAR_BAD_DATA;
            if (!sink(buf.data(), n)) return ERAR_EWRITE;
            left -= n;
        }
        return ERAR_SUCCESS;
    }
    void Skip() override {}

private:
    ar_stream* m_stream = nullptr;
    ar_archive* m_ar = nullptr;
};
#endif

bool IsRar5File(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    unsigned char m[8] = {};
    size_t n = std::fread(m, 1, 8, f);
    std::fclose(f);
    return n == 8 && std::memcmp(m, "Rar!\x1A\x07\x01\x00", 8) == 0;
}

} // namespace

RARHandle RAROpenArchive(RAROpenArchiveData* data) {
    if (!data || !data->ArcName) {
        if (data) data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    const std::string name = data->ArcName;
    data->CmtSize = 0;
    data->CmtState = 0;
    if (!Exists(name)) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    std::unique_ptr<TRarBackend> backend;
#ifdef CARTOVANE_HAVE_UNARR
    if (!IsRar5File(name)) {
        auto u = std::make_unique<TUnarrBackend>();
        if (u->Open(name)) backend = std::move(u);
    }
#endif
    if (!backend) {
        auto l = std::make_unique<TLibArchiveBackend>();
        if (l->Open(name)) backend = std::move(l);
    }
    if (!backend) {
        data->OpenResult = ERAR_BAD_ARCHIVE;
        return nullptr;
    }
    data->OpenResult = ERAR_SUCCESS;
    if (!backend->Comment.empty()) {
        data->CmtState = 1;
        data->CmtSize = static_cast<unsigned>(backend->Comment.size());
        if (data->CmtBuf && data->CmtBufSize > 0) {
            const size_t n = std::min<size_t>(backend->Comment.size(), data->CmtBufSize - 1);
            std::memcpy(data->CmtBuf, backend->Comment.data(), n);
            data->CmtBuf[n] = '\0';
            data->CmtSize = static_cast<unsigned>(n + 1);
            if (n < backend->Comment.size()) data->CmtState = ERAR_SMALL_BUF;
        }
    }
    return backend.release();
}

int RARCloseArchive(RARHandle handle) {
    delete static_cast<TRarBackend*>(handle);
    return ERAR_SUCCESS;
}

int RARReadHeader(RARHandle handle, RARHeaderData* header) {
    if (!handle || !header) return ERAR_UNKNOWN;
    return static_cast<TRarBackend*>(handle)->ReadHeader(*header);
}

int RARProcessFile(RARHandle handle, int operation, const char* destPath, const char* destName) {
    auto* b = static_cast<TRarBackend*>(handle);
    if (!b) return ERAR_UNKNOWN;
    if (operation == RAR_SKIP) {
        b->Skip();
        return ERAR_SUCCESS;
    }
    auto progress = [b](const void* p, size_t n) {
        if (b->DataProc && b->DataProc(static_cast<unsigned char*>(const_cast<void*>(p)),
                                       static_cast<int>(n)) == 0)
            return false;
        return true;
    };
    if (operation == RAR_TEST) return b->ReadData(progress);
    if (b->CurrentIsDir) {
        std::string dir = OutputPath(destPath, destName, b->CurrentName);
        if (!dir.empty()) ::mkdir(dir.c_str(), 0755);
        return ERAR_SUCCESS;
    }
    const std::string out = OutputPath(destPath, destName, b->CurrentName);
    if (out.empty()) return ERAR_ECREATE;
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return ERAR_ECREATE;
    bool writeFailed = false;
    int rc = b->ReadData([&](const void* p, size_t n) {
        auto q = static_cast<const char*>(p);
        size_t left = n;
        while (left > 0) {
            ssize_t w = ::write(fd, q, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                writeFailed = true;
                return false;
            }
            q += w;
            left -= static_cast<size_t>(w);
        }
        return progress(p, n);
    });
    if (::close(fd) != 0 && rc == ERAR_SUCCESS) rc = ERAR_ECLOSE;
    if (writeFailed) rc = ERAR_EWRITE;
    return rc;
}

void RARSetChangeVolProc(RARHandle handle, RARChangeVolProc proc) {
    if (handle) static_cast<TRarBackend*>(handle)->VolProc = proc;
}

void RARSetProcessDataProc(RARHandle handle, RARProcessDataProc proc) {
    if (handle) static_cast<TRarBackend*>(handle)->DataProc = proc;
}
