#include "platform/MediaNames.h"

#include <QString>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Windows-1252 0x80-0x9F; the five unassigned bytes map to the C1 controls.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool AllAscii(std::string_view s) {
    for (char c : s)
        if (uint8_t(c) & 0x80) return false;
    return true;
}

// Something by that name exists (a dangling link too).
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A catalog name this long may be one the scan cut: cutting at a character
// boundary takes off at most three bytes.
bool MayBeCut(std::string_view name) {
    return name.size() + 3 >= kMaxCatalogNameBytes;
}

bool AnyMayBeCut(std::string_view path) {
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string_view::npos) slash = path.size();
        if (MayBeCut(path.substr(from, slash - from))) return true;
        from = slash + 1;
    }
    return false;
}

bool EqualButForCase(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// The entry of folder (its bytes ending in "/"; empty: the current folder)
// whose catalog name is name: exactly that, else that but for case. Only a
// name at least a third as long as the catalog keeps can decode past it.
bool FindCutEntry(const std::string& folder, std::string_view name, std::string& bytes) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool found = false;
    std::string folded;
    while (const dirent* d = ::readdir(dir)) {
        const size_t length = std::strlen(d->d_name);
        if (length * 3 < kMaxCatalogNameBytes - 3) continue;
        const std::string text = CatalogName({d->d_name, length});
        if (text == name) {
            bytes.assign(d->d_name, length);
            found = true;
            break;
        }
        if (folded.empty() && EqualButForCase(text, name)) folded.assign(d->d_name, length);
    }
    ::closedir(dir);
    if (!found && !folded.empty()) {
        bytes = std::move(folded);
        found = true;
    }
    return found;
}

// The bytes of the entry of folder (as FindCutEntry) that the catalog name
// stands for, by the three ways MediaPathBytes tells; false, with the name
// as it is, when none leads to an entry.
bool EntryBytes(const std::string& folder, std::string_view name, std::string& bytes) {
    bytes.assign(name);
    if (Exists(folder + bytes)) return true;
    // An ASCII name has no other form, unless the scan cut it: a long name
    // may have lost the very bytes that were not ASCII.
    if (AllAscii(name) && !MayBeCut(name)) return false;
    std::string encoded;
    if (Windows1252Bytes(name, encoded) && Exists(folder + encoded)) {
        bytes = std::move(encoded);
        return true;
    }
    if (MayBeCut(name) && FindCutEntry(folder, name, bytes)) return true;
    bytes.assign(name);
    return false;
}

} // namespace

std::string_view CutAtCharBoundary(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t n = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so no character is split.
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

void AppendUtf8(uint16_t u, std::string& out) {
    if (u < 0x80) {
        out.push_back(char(u));
    } else if (u < 0x800) {
        out.push_back(char(0xC0 | (u >> 6)));
        out.push_back(char(0x80 | (u & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (u >> 12)));
        out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(char(0x80 | (u & 0x3F)));
    }
}

bool IsValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

uint16_t Windows1252Char(uint8_t c) {
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

std::string MediaNameText(std::string_view bytes) {
    if (AllAscii(bytes) || IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        AppendUtf8(Windows1252Char(uint8_t(c)), out);
    return out;
}

std::string CatalogName(std::string_view bytes) {
    if (bytes.size() <= kMaxCatalogNameBytes && AllAscii(bytes)) return std::string(bytes);
    const std::string text = MediaNameText(bytes);
    return std::string(CutAtCharBoundary(text, kMaxCatalogNameBytes));
}

std::string MediaPathText(std::string_view bytes) {
    if (AllAscii(bytes) || IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    size_t from = 0;
    while (from <= bytes.size()) {
        size_t slash = bytes.find('/', from);
        if (slash == std::string_view::npos) slash = bytes.size();
        out += MediaNameText(bytes.substr(from, slash - from));
        if (slash < bytes.size()) out.push_back('/');
        from = slash + 1;
    }
    return out;
}

bool Windows1252Bytes(std::string_view utf8, std::string& out) {
    out.clear();
    if (!IsValidUtf8(utf8)) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = p[i];
        size_t len = 1;
        if (cp >= 0xF0) {
            return false; // past the code page's plane
        } else if (cp >= 0xE0) {
            len = 3;
            cp = ((cp & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        } else if (cp >= 0xC0) {
            len = 2;
            cp = ((cp & 0x1F) << 6) | (p[i + 1] & 0x3F);
        }
        i += len;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(char(cp));
            continue;
        }
        int byte = -1;
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == cp) byte = 0x80 + k;
        if (byte < 0) return false;
        out.push_back(char(byte));
    }
    return true;
}

std::string MediaPathBytes(std::string_view catalogPath) {
    std::string path(catalogPath);
    // Names in ASCII have no other form (but for names the scan cut); a path
    // that exists as it is names the file, as the UTF-8 name is tried first.
    if ((AllAscii(catalogPath) && !AnyMayBeCut(catalogPath)) || Exists(path)) return path;
    std::string out;
    out.reserve(path.size());
    bool found = true; // every component so far exists
    std::string bytes;
    size_t from = 0;
    while (from <= catalogPath.size()) {
        size_t slash = catalogPath.find('/', from);
        if (slash == std::string_view::npos) slash = catalogPath.size();
        const std::string_view part = catalogPath.substr(from, slash - from);
        if (found && !part.empty() && part != "." && part != "..") {
            found = EntryBytes(out, part, bytes);
            out += bytes;
        } else {
            out.append(part);
        }
        if (slash < catalogPath.size()) out.push_back('/');
        from = slash + 1;
    }
    return out;
}

std::string MediaPathBytes(const QString& catalogPath) {
    return MediaPathBytes(std::string_view(catalogPath.toStdString()));
}

std::string MediaNameBytes(const std::string& folderBytes, std::string_view catalogName) {
    if (AllAscii(catalogName) && !MayBeCut(catalogName)) return std::string(catalogName);
    std::string folder = folderBytes;
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    std::string bytes;
    EntryBytes(folder, catalogName, bytes);
    return bytes;
}

bool MediaPathExists(const QString& catalogPath) {
    return !catalogPath.isEmpty() && Exists(MediaPathBytes(catalogPath));
}

bool MediaFolderExists(const QString& catalogPath) {
    struct stat st;
    return !catalogPath.isEmpty() && ::stat(MediaPathBytes(catalogPath).c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

TMediaFolder::TMediaFolder(const QString& catalogPath) {
    if (catalogPath.isEmpty()) return;
    const std::string bytes = MediaPathBytes(catalogPath);
    if (IsValidUtf8(bytes)) {
        m_path = QString::fromStdString(bytes);
        return;
    }
    m_handle = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_handle >= 0) m_path = QStringLiteral("/proc/self/fd/%1").arg(m_handle);
}

TMediaFolder::~TMediaFolder() {
    if (m_handle >= 0) ::close(m_handle);
}
