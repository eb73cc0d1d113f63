#include "core/CatalogFormat.h"

#include "core/ItemRecords.h"
#include "core/TreeNode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

const char* const MsgNotACatalog = "This is not a valid catalog file!";
const char* const MsgStructureError = "Internal catalog structure error detected.";
const char* const MsgStringTooLong = "String data too long!";

namespace {

// Windows-1252 0x80-0x9F; the five unassigned bytes map to the C1 controls.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint16_t Cp1252(uint8_t c) {
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

size_t Utf8Bytes(uint16_t u) {
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

bool AllAscii(std::string_view s) {
    for (char c : s)
        if (uint8_t(c) & 0x80) return false;
    return true;
}

} // namespace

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

size_t DecodedTextLength(std::string_view stored, size_t maxBytes) {
    if (AllAscii(stored) || IsValidUtf8(stored)) return CutAtCharBoundary(stored, maxBytes).size();
    size_t total = 0;
    for (char c : stored) {
        const size_t n = Utf8Bytes(Cp1252(uint8_t(c)));
        if (total + n > maxBytes) break;
        total += n;
    }
    return total;
}

void DecodeStoredText(std::string_view stored, size_t maxBytes, std::string& out) {
    out.clear();
    if (AllAscii(stored) || IsValidUtf8(stored)) {
        out.assign(CutAtCharBoundary(stored, maxBytes));
        return;
    }
    for (char c : stored) {
        const uint16_t u = Cp1252(uint8_t(c));
        const size_t n = Utf8Bytes(u);
        if (out.size() + n > maxBytes) break;
        if (n == 1) {
            out.push_back(char(u));
        } else if (n == 2) {
            out.push_back(char(0xC0 | (u >> 6)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        }
    }
}

TTreeNode* CatalogNodeOf(TTreeNode* node) {
    while (node && node->Parent())
        node = node->Parent();
    return node && node->Data && ItemKind(node->Data->KindFlags) == ikCatalog ? node : nullptr;
}

TCatalogRecord* CatalogRecordOf(TTreeNode* node) {
    TTreeNode* c = CatalogNodeOf(node);
    return c ? static_cast<TCatalogRecord*>(c->Data) : nullptr;
}

TTreeNode* DiskNodeOf(TTreeNode* node) {
    for (; node; node = node->Parent())
        if (node->Data && ItemKind(node->Data->KindFlags) == ikDisk) return node;
    return nullptr;
}

QString FollowLinks(const QString& fileName) {
    // As many links as the system itself follows before it calls it a loop.
    constexpr int MaxLinks = 40;
    QString name = fileName;
    for (int followed = 0; followed <= MaxLinks; ++followed) {
        const QByteArray local = QFile::encodeName(name);
        struct stat st;
        if (::lstat(local.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(local.constData(), target.data(), target.size());
        if (n < 0) return name;
        target.truncate(n);
        // A relative target starts from the link's own folder as the system
        // finds it, links in that folder's path included.
        const QFileInfo link(name);
        const QString folder = QFileInfo(link.absolutePath()).canonicalFilePath();
        const QString next = QFile::decodeName(target);
        name = QDir::isAbsolutePath(next)
                   ? next
                   : (folder.isEmpty() ? link.absolutePath() : folder) + QLatin1Char('/') + next;
    }
    return QString();
}

QString CanonicalCatalogPath(const QString& fileName) {
    const QString canonical = QFileInfo(fileName).canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    // A link to a file not made yet names that file; a loop of links only
    // itself.
    const QString followed = FollowLinks(fileName);
    const QFileInfo info(followed.isEmpty() ? fileName : followed);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (dir.isEmpty() ? info.absolutePath() : dir) + QLatin1Char('/') + info.fileName();
}

TTreeNode* FindOpenCatalog(TTreeNodes& tree, const QString& fileName, const TTreeNode* except) {
    if (fileName.isEmpty()) return nullptr;
    const QString wanted = CanonicalCatalogPath(fileName);
    for (TTreeNode* node : tree.TopLevel()) {
        if (node == except || !node->Data || ItemKind(node->Data->KindFlags) != ikCatalog) continue;
        const auto* cat = static_cast<TCatalogRecord*>(node->Data);
        if (!cat->FileName.empty() &&
            CanonicalCatalogPath(QString::fromStdString(cat->FileName)) == wanted)
            return node;
    }
    return nullptr;
}

TCatalogSaveState& CatalogSaveState() {
    static TCatalogSaveState state;
    return state;
}
