/*
 * Finds description files in the catalog below a disk or folder node and reads their text for
 * display, either from the disk or extracted from an archive. Collection walks file lists and,
 * when asked, sub-folder levels, loading them from the catalog on the way, then sorts by mask
 * order. Reading caps the size, repairs a cut UTF-8 tail and returns one of the three message
 * texts in place of content on failure.
 */
#include "scanner/DescAssist.h"

#include "archive/ArcBase.h"
#include "core/ArchiveKinds.h"
#include "core/CatalogReader.h"
#include "core/DescFiles.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "platform/DirScan.h"
#include "platform/MediaNames.h"
#include "scanner/ArchiveExtract.h"
#include "scanner/DescExport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

// These are returned, or appended, as the text itself, so callers show them where the content
// would be.
const QString DescAssistReadError =
    QStringLiteral("***  Description Assistant: FILE READ ERROR  ***");
const QString DescAssistExtractError =
    QStringLiteral("***  Description Assistant: UNABLE TO EXTRACT FILE  ***");
const QString DescAssistTruncated =
    QStringLiteral("***  Description Assistant: File Too Long - TRUNCATED  ***");

namespace {

bool InArchive(const TItemHeader* record) {
    return record && (record->KindFlags & kfArchive);
}

// The archive (its folder node) that holds a file inside an archive.
TTreeNode* ArchiveNodeOf(const TFileRecord* file) {
    // Climbs while the parent is also inside an archive, so the outermost archive folder is
    // returned; a file whose own folder is not archived gives nullptr.
    TTreeNode* node = file->Node;
    if (!node || !InArchive(node->Data)) return nullptr;
    while (node->Parent() && InArchive(node->Parent()->Data))
        node = node->Parent();
    return node;
}

struct TFound {
    // Index of the first matching mask, used as the first sort key.
    int Mask;
    TDescFileEntry Entry;
};

void Collect(TTreeNode* node, const QStringList& masks, bool subfolders, int maxLevels, int level,
             const QString& relative, std::vector<TFound>& found) {
    // Only disk and folder nodes have file lists to search.
    if (!node || !node->Data) return;
    const uint8_t kind = ItemKind(node->Data->KindFlags);
    if (kind != ikDisk && kind != ikFolder) return;
    LoadFileList(node);
    for (TFileRecord* f = node->Data->Next; f; f = f->Next) {
        const std::string_view name = f->Name();
        // The first matching mask decides and later masks are not tried for that file. A member of
        // an archive is kept only when its outermost archive node's name is an archive file.
        for (int i = 0; i < masks.size(); ++i) {
            if (!MatchesWildcard(name, masks[i].toUpper().toStdString())) continue;
            if (InArchive(f)) {
                const TTreeNode* archive = ArchiveNodeOf(f);
                if (!archive || !IsArchiveFile(archive->Text())) break;
            }
            found.push_back(
                {i, {relative + QString::fromUtf8(name.data(), qsizetype(name.size())), f}});
            break;
        }
    }
    // Level 0 is node itself, so maxLevels 2 searches it, its sub-folders and theirs. Top-level
    // files get no prefix, deeper ones "./Sub/", "./Sub/Deeper/".
    if (!subfolders || maxLevels <= level) return;
    ReadShowingErrors([node] { LoadSubfolders(node, false, false); });
    for (TTreeNode* child : node->Children())
        Collect(child, masks, subfolders, maxLevels, level + 1,
                (relative.isEmpty() ? QStringLiteral("./") : relative) +
                    QString::fromStdString(child->Text()) + u'/',
                found);
}

} // namespace

std::vector<TDescFileEntry> CollectDescFiles(TTreeNode* node, const QStringList& masks,
                                             bool subfolders, int maxLevels) {
    std::vector<TFound> found;
    Collect(node, masks, subfolders, maxLevels, 0, QString(), found);
    // Stable: with masks {"FILE_ID.DIZ", "*.TXT"} every DIZ match comes first, and each group is
    // ordered by relative path ignoring case.
    std::stable_sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
        if (a.Mask != b.Mask) return a.Mask < b.Mask;
        return a.Entry.Text.compare(b.Entry.Text, Qt::CaseInsensitive) < 0;
    });
    std::vector<TDescFileEntry> result;
    result.reserve(found.size());
    for (TFound& f : found)
        result.push_back(std::move(f.Entry));
    return result;
}

QString ReadDescFileText(const QString& path, bool convert) {
    // Never waiting on a FIFO that took the name; only the bytes shown are
    // read, however large the file. A link is shown as its target, as the
    // user who looks at it expects.
    const int fd = OpenRegularFile(MediaPathBytes(path), true);
    if (fd < 0) return DescAssistReadError;
    // At most kMaxDescFileBytes are read; a read cut short by a signal is retried.
    QByteArray bytes(kMaxDescFileBytes, '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return DescAssistReadError;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    // A full buffer counts as truncated whether or not more bytes followed.
    const bool truncated = bytes.size() == kMaxDescFileBytes;
    bool cp437 = false;
    QString text = DecodeDescText(bytes, &cp437);
    // The cut may have split the last character of a UTF-8 text.
    for (int k = 1; truncated && cp437 && k <= 3 && k < bytes.size(); ++k) {
        bool again = false;
        const QString shorter = DecodeDescText(bytes.chopped(k), &again);
        if (!again) {
            text = shorter;
            cp437 = false;
        }
    }
    text.replace(QChar(0), QChar(0xA0)); // a zero byte shows as a blank
    if (convert) text = ReplaceBoxChars(text);
    // CRLF first, then each lone CR, so every line ends in a single "\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    if (truncated) {
        if (!text.endsWith(u'\n')) text += u'\n';
        text += DescAssistTruncated;
    }
    return text;
}

TDescFileSource DescFileSource(const TFileRecord* file, const QString& driveRoot) {
    TDescFileSource source;
    const QString name = QString::fromUtf8(file->Name().data(), qsizetype(file->Name().size()));
    TTreeNode* archive = InArchive(file) ? ArchiveNodeOf(file) : nullptr;
    if (!archive) {
        source.Path = QDir(MediaFolderPath(file->Node, driveRoot)).filePath(name);
        return source;
    }
    source.InArchive = true;
    source.Path = MediaFolderPath(archive, driveRoot);
    source.ArchiveType = GetArchiveType(archive->Text());
    QString member = name;
    // Each folder between the file and the archive puts its name and "\" in front: a file "README"
    // in folder "docs" of an archive gives "docs\README".
    for (TTreeNode* n = file->Node; n && n != archive; n = n->Parent())
        member = QString::fromStdString(n->Text()) + u'\\' + member;
    source.Member = member;
    return source;
}

QString LoadDescFileText(const TFileRecord* file, const QString& driveRoot, bool convert) {
    const TDescFileSource source = DescFileSource(file, driveRoot);
    if (!source.InArchive) return ReadDescFileText(source.Path, convert);
    TPrivateTempDir dir;
    if (!dir.IsValid()) return DescAssistExtractError;
    // ExtractQuiet is put back after the call, whatever its old value.
    const bool quiet = ExtractQuiet;
    ExtractQuiet = true; // the failure is told inside the assistant
    const std::vector<std::string> chosen = {source.Member.toStdString()};
    const bool ok = ExtractFromArchive(source.ArchiveType, MediaPathBytes(source.Path),
                                       dir.Path() + "/", false, false, false, &chosen, "*.*");
    ExtractQuiet = quiet;
    if (!ok) return DescAssistExtractError;
    // The member is read back by its last path part, under either separator, from the private
    // folder.
    const QString base = source.Member.section(u'\\', -1).section(u'/', -1);
    return ReadDescFileText(QDir(QString::fromStdString(dir.Path())).filePath(base), convert);
}
