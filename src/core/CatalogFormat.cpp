/*
 * Converts stored catalog text to UTF-8, finds the catalog and disk nodes above a tree node, and
 * works out which file a catalog name refers to, so that one file is not opened twice.
 * DecodeStoredText and DecodedTextLength share one rule: ASCII or valid UTF-8 is kept as it is and
 * cut at a character boundary, and any other text is taken byte by byte as Windows-1252.
 * FollowLinks feeds CanonicalCatalogPath, which FindOpenCatalog applies to both of the names it
 * compares. CatalogSaveState holds the single save state that the writer and the reader share.
 */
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

size_t Utf8Bytes(uint16_t u) {
    // UTF-8 length of one UTF-16 code unit: 1 below 0x80, 2 below 0x800, otherwise 3.
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

bool AllAscii(std::string_view s) {
    for (char c : s)
        if (uint8_t(c) & 0x80) return false;
    return true;
}

} // namespace

size_t DecodedTextLength(std::string_view stored, size_t maxBytes) {
    // Example: with maxBytes 4, three ASCII bytes followed by a byte that maps to a 2-byte
    // character would need 5 bytes, so the loop stops at 3.
    if (AllAscii(stored) || IsValidUtf8(stored)) return CutAtCharBoundary(stored, maxBytes).size();
    size_t total = 0;
    for (char c : stored) {
        const size_t n = Utf8Bytes(Windows1252Char(uint8_t(c)));
        // The loop stops at the first character that would overflow, so the total is always a
        // whole number of characters.
        if (total + n > maxBytes) break;
        total += n;
    }
    return total;
}

void DecodeStoredText(std::string_view stored, size_t maxBytes, std::string& out) {
    out.clear();
    // Same branch and the same cut as DecodedTextLength, so the two agree byte for byte.
    if (AllAscii(stored) || IsValidUtf8(stored)) {
        out.assign(CutAtCharBoundary(stored, maxBytes));
        return;
    }
    for (char c : stored) {
        const uint16_t u = Windows1252Char(uint8_t(c));
        const size_t n = Utf8Bytes(u);
        if (out.size() + n > maxBytes) break;
        AppendUtf8(u, out);
    }
}

TTreeNode* CatalogNodeOf(TTreeNode* node) {
    // Climbs to the top-level node, which counts only if its record is a catalog.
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
    // followed runs from 0 to MaxLinks, and each step follows one link. A name that is still a
    // link after the last step ends up as the empty result.
    for (int followed = 0; followed <= MaxLinks; ++followed) {
        const QByteArray local = QFile::encodeName(name);
        struct stat st;
        // A name that is missing or is not a link ends the chain, so the last name reached is
        // returned even if no file exists there.
        if (::lstat(local.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
        // readlink does not add a zero byte, so the buffer is cut to the n bytes it returned.
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(local.constData(), target.data(), target.size());
        if (n < 0) return name;
        target.truncate(n);
        // A relative target starts from the link's own folder as the system
        // finds it, links in that folder's path included.
        const QFileInfo link(name);
        // canonicalFilePath is empty when the link's folder does not exist; the plain absolute
        // path is used then.
        const QString folder = QFileInfo(link.absolutePath()).canonicalFilePath();
        const QString next = QFile::decodeName(target);
        name = QDir::isAbsolutePath(next)
                   ? next
                   : (folder.isEmpty() ? link.absolutePath() : folder) + QLatin1Char('/') + next;
    }
    return QString();
}

QString CanonicalCatalogPath(const QString& fileName) {
    // For an existing file this resolves every link. It is empty for a file that does not exist.
    const QString canonical = QFileInfo(fileName).canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    // A link to a file not made yet names that file; a loop of links only
    // itself.
    const QString followed = FollowLinks(fileName);
    const QFileInfo info(followed.isEmpty() ? fileName : followed);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    // Only the folder is resolved, and the last name is kept as it is. For example, a missing
    // new.ctf inside a linked folder becomes the folder's real path plus "/new.ctf".
    return (dir.isEmpty() ? info.absolutePath() : dir) + QLatin1Char('/') + info.fileName();
}

TTreeNode* FindOpenCatalog(TTreeNodes& tree, const QString& fileName, const TTreeNode* except) {
    if (fileName.isEmpty()) return nullptr;
    const QString wanted = CanonicalCatalogPath(fileName);
    // Only top-level catalog nodes with a file name are compared, and the canonical path of each
    // is computed again on every call.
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
    // A function-local static, built on first use.
    static TCatalogSaveState state;
    return state;
}
