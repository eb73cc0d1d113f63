// Description files read during the scan, and the carry-over of old
// descriptions, categories and flags into the new records.
#include "scanner/ScanEngine.h"

#include "core/DescFiles.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "platform/DirScan.h"
#include "platform/MediaNames.h"
#include "scanner/CatalogAccess.h"
#include "scanner/FoldedNames.h"
#include "scanner/ScanProgress.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// A description file opened through OpenRegularFile, read no further than
// the scan can use.
class TDescFileOnDisk {
public:
    // 0 when it opened, else the reason (errno).
    int Open(const std::string& path) {
        const int fd = OpenRegularFile(path);
        if (fd < 0) return errno;
        if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return EIO;
        }
        Text.OpenDevice(&m_file);
        Text.SetByteLimit(kMaxDescListFileBytes);
        return 0;
    }
    TDescTextFile Text;

private:
    QFile m_file;
};

QString Folded(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size())).toCaseFolded();
}

// The files and sub-folders that the entries of one owner's description
// file can name. An entry's name meets them first by its bytes, read as
// the scan reads the names of the medium (CatalogName), so that a name in
// Latin-1 finds the file it names whatever the text around it is: the very
// name first, else the same but for case. Then by the name as the file's
// text decodes it, without regard to case. Files come before folders at
// each step.
class TDescTargets {
public:
    explicit TDescTargets(TTreeNode* ownerNode) : m_node(ownerNode) {
        for (TFileRecord* file = ownerNode->Data->Next; file; file = file->Next)
            m_files[Folded(file->Name())].push_back(file);
    }

    // The file or else the folder an entry names (at most one is set).
    // usable: whether a file of the name may take the entry; the first
    // usable one of the very name, else of the name but for case, does.
    template <class Usable>
    void Find(const QString& name, const QByteArray& nameBytes, Usable usable, TFileRecord*& file,
              TTreeNode*& folder) {
        file = nullptr;
        folder = nullptr;
        const QString byBytes = QString::fromStdString(
            CatalogName(std::string_view(nameBytes.constData(), size_t(nameBytes.size()))));
        const QString* keys[] = {&byBytes, &name};
        for (const QString* key : keys) {
            if (key == &name && name == byBytes) break;
            const std::string exact = key->toStdString();
            const QString folded = key->toCaseFolded();
            if (auto it = m_files.find(folded); it != m_files.end())
                if ((file = Pick(*it, exact, usable, [](TFileRecord* f) { return f->Name(); })))
                    return;
            if (!m_foldersBuilt) BuildFolders();
            if (auto it = m_folders.find(folded); it != m_folders.end())
                if ((folder = Pick(
                         *it, exact, [](TTreeNode*) { return true; },
                         [](TTreeNode* n) { return std::string_view(n->Text()); })))
                    return;
        }
    }

private:
    template <class T, class Usable, class NameOf>
    static T* Pick(const std::vector<T*>& items, const std::string& exact, Usable usable,
                   NameOf nameOf) {
        T* folded = nullptr;
        for (T* item : items) {
            if (!usable(item)) continue;
            if (nameOf(item) == exact) return item;
            if (!folded) folded = item;
        }
        return folded;
    }
    void BuildFolders() {
        for (TTreeNode* child : m_node->Children())
            if (child->Data && ItemKind(child->Data->KindFlags) == ikFolder)
                m_folders[Folded(child->Text())].push_back(child);
        m_foldersBuilt = true;
    }

    TTreeNode* m_node;
    QHash<QString, std::vector<TFileRecord*>> m_files;
    QHash<QString, std::vector<TTreeNode*>> m_folders;
    bool m_foldersBuilt = false;
};

void MarkDescribed(TItemHeader* owner) {
    if (owner) owner->KindFlags |= kfDescribed;
}

std::string_view OldName(const TItemHeader* item) {
    if (ItemKind(item->KindFlags) == ikFile) return static_cast<const TFileRecord*>(item)->Name();
    return item->Node ? std::string_view(item->Node->Text()) : std::string_view();
}

char* Description(const TItemHeader* item) {
    switch (ItemKind(item->KindFlags)) {
    case ikFile:
        return static_cast<const TFileRecord*>(item)->Description;
    case ikFolder:
        return static_cast<const TFolderRecord*>(item)->Description;
    default:
        return nullptr;
    }
}

bool Collectable(const TItemHeader* item) {
    if (ItemKind(item->KindFlags) == ikFile) {
        const auto* file = static_cast<const TFileRecord*>(item);
        return file->Description && (file->Description[0] || file->CategoryFlags);
    }
    const auto* folder = static_cast<const TFolderRecord*>(item);
    return folder->Description &&
           (folder->Description[0] || folder->SpareByte || folder->CategoryFlags);
}

} // namespace

// ---------------------------------------------------------------------------
// Description files

void TScanEngine::CountUnreadableDescFile(int error) {
    // One that vanished since its folder was listed is no loss to tell of.
    if (error != ENOENT) ++UnreadableDescFiles;
}

void TScanEngine::CountDescFileEnd(const TDescTextFile& file) {
    if (file.Error()) ++UnreadableDescFiles;
    if (file.Cut()) ++DescFilesCut;
}

std::string TScanEngine::ReadFileIdDizFile(const std::string& folder, const std::string& name) {
    const int fd = OpenRegularFile(folder + "/" + name);
    if (fd < 0) {
        CountUnreadableDescFile(errno);
        return {};
    }
    // Only the first 4095 bytes make the text: the rest is never read.
    QByteArray bytes(kMaxFileIdDizBytes, '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CountUnreadableDescFile(errno);
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return FileIdDizText(bytes);
}

std::string TScanEngine::FileIdDizText(QByteArray bytes) {
    if (bytes.size() > kMaxFileIdDizBytes) bytes.truncate(kMaxFileIdDizBytes);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    if (bytes.isEmpty()) return {};
    bool cp437 = false;
    const QString text = NormalizeLines(DecodeDescText(bytes, &cp437));
    return (cp437 ? ReplaceBoxChars(text) : text).toStdString();
}

void TScanEngine::ReadDescriptIonFile(TTreeNode* ownerNode, const std::string& folder,
                                      const std::string& name, bool override) {
    TDescFileOnDisk file;
    if (const int error = file.Open(folder + "/" + name)) {
        CountUnreadableDescFile(error);
        return;
    }
    ReadDescriptIon(ownerNode, file.Text, override);
}

void TScanEngine::ReadDescriptIonData(TTreeNode* ownerNode, const QByteArray& bytes,
                                      bool override) {
    TDescTextFile in;
    in.OpenData(bytes);
    in.SetByteLimit(kMaxDescListFileBytes);
    ReadDescriptIon(ownerNode, in, override);
}

void TScanEngine::ReadDescriptIon(TTreeNode* ownerNode, TDescTextFile& in, bool override) {
    TItemHeader* owner = ownerNode->Data;
    TDescTargets targets(ownerNode);
    const int maxLines = Options.DescTruncCheck ? Options.DescTruncEdit : 0;
    // override lets the entry of a sub-folder replace the text that folder
    // took from its own FILE_ID.DIZ; files keep the first source's text, as
    // the user's source order says.
    auto store = [&](char*& field, QString text, TItemHeader* mark, bool replace) {
        if (field && !replace) return;
        WrapText(text, kDescriptIonWrapWidth, maxLines);
        text = NormalizeLines(text);
        if (in.SawCp437()) text = ReplaceBoxChars(text);
        SetRecordText(field, text.toStdString());
        MarkDescribed(mark);
    };
    QString entryName, text;
    QByteArray nameBytes;
    TFileRecord* file = nullptr;
    TTreeNode* folder = nullptr;
    while (!in.AtEnd() && !in.Error()) {
        if (!ParseDescriptIonLine(in, entryName, text, &nameBytes) || text.isEmpty()) continue;
        targets.Find(
            entryName, nameBytes, [](TFileRecord*) { return true; }, file, folder);
        if (file)
            store(file->Description, text, owner, false);
        else if (folder)
            store(static_cast<TFolderRecord*>(folder->Data)->Description, text, nullptr, override);
    }
    CountDescFileEnd(in);
}

void TScanEngine::ReadFilesBbsFile(TTreeNode* ownerNode, const std::string& folder,
                                   const std::string& name, bool override) {
    (void) override; // a FILES.BBS entry never replaces a file's description
    TDescFileOnDisk file;
    if (const int error = file.Open(folder + "/" + name)) {
        CountUnreadableDescFile(error);
        return;
    }
    ReadFilesBbs(ownerNode, file.Text);
}

void TScanEngine::ReadFilesBbsData(TTreeNode* ownerNode, const QByteArray& bytes) {
    TDescTextFile in;
    in.OpenData(bytes);
    in.SetByteLimit(kMaxDescListFileBytes);
    ReadFilesBbs(ownerNode, in);
}

void TScanEngine::ReadFilesBbs(TTreeNode* ownerNode, TDescTextFile& in) {
    // The first line primes the look-ahead; it counts as code page 437 text
    // only where it is read as a description.
    TDescLine firstLine;
    if (in.AtEnd() || !in.ReadLine(firstLine)) {
        CountDescFileEnd(in);
        return;
    }
    in.FilesBbsLookahead = firstLine.Text;
    TItemHeader* owner = ownerNode->Data;
    TDescTargets targets(ownerNode);
    const int maxLines = Options.DescTruncCheck ? Options.DescTruncEdit : 0;
    QString entryName, text;
    QByteArray nameBytes;
    TFileRecord* file = nullptr;
    TTreeNode* folder = nullptr;
    // A file that already has a description is never changed by FILES.BBS.
    auto undescribed = [](TFileRecord* f) { return !f->Description; };
    while (!in.Error() && !(in.AtEnd() && in.FilesBbsLookahead.isEmpty())) {
        if (!ReadFilesBbsEntry(in, entryName, text, maxLines, &nameBytes)) break;
        if (text.size() > kMaxDescLength) text.truncate(kMaxDescLength);
        text = NormalizeLines(text);
        if (in.SawCp437()) text = ReplaceBoxChars(text);
        if (text.startsWith(QLatin1Char('|'))) text.remove(0, 1);
        targets.Find(entryName, nameBytes, undescribed, file, folder);
        if (file) {
            SetRecordText(file->Description, text.toStdString());
            MarkDescribed(owner);
        } else if (folder) {
            SetRecordText(static_cast<TFolderRecord*>(folder->Data)->Description,
                          text.toStdString());
        }
    }
    CountDescFileEnd(in);
}

// ---------------------------------------------------------------------------
// Carry-over

void TScanEngine::CollectOldDescriptions(TTreeNode* start) {
    if (!start || !start->Data) return;
    std::vector<TTreeNode*> disks;
    if (ItemKind(start->Data->KindFlags) == ikDisk) {
        disks.push_back(start);
    } else {
        for (TTreeNode* child : start->Children())
            if (child != CurrentDiskNode && child->Data &&
                ItemKind(child->Data->KindFlags) == ikDisk)
                disks.push_back(child);
    }
    auto collectFiles = [this](const TItemHeader* owner) {
        for (TFileRecord* file = owner->Next; file; file = file->Next)
            if (Collectable(file)) OldDescriptions.push_back(file);
    };
    for (TTreeNode* disk : disks) {
        SetScanDirText(QString::fromStdString(disk->Text()));
        SetScanDescFoundText(
            QStringLiteral("( Descriptions found so far: %1 )").arg(OldDescriptions.size()));
        scan::LoadFileList(disk);
        collectFiles(disk->Data);
        std::vector<TTreeNode*> stack(disk->Children().rbegin(), disk->Children().rend());
        while (!stack.empty()) {
            TTreeNode* node = stack.back();
            stack.pop_back();
            TItemHeader* record = node->Data;
            if (!record || ItemKind(record->KindFlags) != ikFolder) continue;
            if (Collectable(record)) OldDescriptions.push_back(record);
            if (record->KindFlags & kfDescribed) {
                scan::LoadFileList(node);
                collectFiles(record);
            }
            scan::LoadSubfolders(node);
            for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it)
                stack.push_back(*it);
        }
    }
}

void TScanEngine::SortOldDescriptions() {
    std::stable_sort(OldDescriptions.begin(), OldDescriptions.end(),
                     [](const TItemHeader* a, const TItemHeader* b) {
                         return scan::CompareFolded(OldName(a), OldName(b)) < 0;
                     });
    FirstIndex.fill(-1);
    int letter = 0;
    for (size_t i = 0; i < OldDescriptions.size() && letter < 26; ++i) {
        const unsigned char c = scan::FoldedFirstByte(OldName(OldDescriptions[i]));
        if (c < 'A' + letter) continue;
        while (letter < 26 && 'A' + letter <= c)
            FirstIndex[size_t(letter++)] = int(i);
    }
}

void TScanEngine::CopyOldDescription(TItemHeader* record) {
    if (!CopyDescriptions || OldDescriptions.empty() || !record || Description(record)) return;
    const std::string_view name = OldName(record);
    if (name.empty()) return;
    const int last = int(OldDescriptions.size()) - 1;
    const unsigned char c = scan::FoldedFirstByte(name);
    int lower, upper;
    if (c < 'A') {
        lower = 0;
        upper = FirstIndex[0] - 1;
    } else if (c >= 'Z') {
        lower = FirstIndex[25];
        upper = last;
    } else {
        lower = FirstIndex[size_t(c - 'A')];
        upper = FirstIndex[size_t(c - 'A' + 1)] - 1;
    }
    if (lower < 0) return;
    if (upper < 0) upper = last;
    // The first entry of the run of names equal to this one (case folded),
    // then every entry of the run: the hit of a plain binary search may lie
    // anywhere in it.
    auto begin = OldDescriptions.begin() + lower;
    auto end = OldDescriptions.begin() + upper + 1;
    auto it = std::lower_bound(begin, end, name, [](const TItemHeader* item, std::string_view key) {
        return scan::CompareFolded(OldName(item), key) < 0;
    });
    const bool isFile = ItemKind(record->KindFlags) == ikFile;
    for (; it != end && scan::CompareFolded(OldName(*it), name) == 0; ++it) {
        const TItemHeader* entry = *it;
        if (OldName(entry) != name) continue;
        const bool entryIsFile = ItemKind(entry->KindFlags) == ikFile;
        if (isFile && entryIsFile) {
            const auto* a = static_cast<const TFileRecord*>(record);
            const auto* b = static_cast<const TFileRecord*>(entry);
            if (a->Size != b->Size || a->Modified != b->Modified) continue;
        } else if (!isFile && !entryIsFile) {
            if (static_cast<const TFolderRecord*>(record)->Modified !=
                static_cast<const TFolderRecord*>(entry)->Modified)
                continue;
        }
        const char* text = Description(entry);
        const uint8_t categories = entryIsFile
                                       ? static_cast<const TFileRecord*>(entry)->CategoryFlags
                                       : static_cast<const TFolderRecord*>(entry)->CategoryFlags;
        if (isFile) {
            auto* file = static_cast<TFileRecord*>(record);
            SetRecordText(file->Description, RecordText(text));
            file->CategoryFlags = categories;
        } else {
            auto* folder = static_cast<TFolderRecord*>(record);
            SetRecordText(folder->Description, RecordText(text));
            folder->CategoryFlags = categories;
            folder->SpareByte =
                entryIsFile ? 0 : static_cast<const TFolderRecord*>(entry)->SpareByte;
        }
        return;
    }
}
