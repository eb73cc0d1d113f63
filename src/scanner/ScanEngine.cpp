#include "scanner/ScanEngine.h"

#include "core/ArchiveKinds.h"
#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/DescFiles.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/VolumeInfo.h"
#include "core/WaitWindow.h"
#include "platform/DirScan.h"
#include "platform/Drives.h"
#include "platform/MediaNames.h"
#include "scanner/CatalogAccess.h"
#include "scanner/FoldedNames.h"
#include "scanner/ScanHooks.h"
#include "scanner/ScanProgress.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <unordered_map>

TScanHooks& ScanHooks() {
    static TScanHooks hooks;
    return hooks;
}

namespace {

// Thrown when the user cancelled: unwinds the walk into the rollback.
struct EScanAborted {};

// A name written wholly in capitals, re-cased; others unchanged.
std::string RecasedName(const std::string& name) {
    for (char c : name)
        if (c >= 'a' && c <= 'z') return name;
    const QString fixed = FixNameCase(QString::fromUtf8(name.data(), qsizetype(name.size())));
    return fixed.toStdString();
}

uint32_t StoredFileSize(uint64_t size) {
    return size >= 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
}

int64_t ScaledSize(uint64_t size) {
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) / 10000;
    return size >= limit ? std::numeric_limits<int64_t>::max() : int64_t(size) * 10000;
}

} // namespace

bool FileSystemIgnoresCase(const QString& fsType) {
    static const char* const kinds[] = {"vfat", "msdos", "exfat", "iso9660", "udf", "cifs", "smb3"};
    for (const char* kind : kinds)
        if (fsType == QLatin1String(kind)) return true;
    return false;
}

bool FileSystemKeepsFatAttributes(const QString& fsType) {
    return fsType == QLatin1String("vfat") || fsType == QLatin1String("msdos");
}

TScanEngine::TScanEngine() : NewDiskInfo(NewDiskRecord()) {
    FirstIndex.fill(-1);
}

TScanEngine::~TScanEngine() {
    FreeDiskRecord(NewDiskInfo);
}

// ---------------------------------------------------------------------------
// Records

TFileRecord* TScanEngine::AddFileItem(TTreeNode* owner, std::string_view name, TItemHeader*& first,
                                      TItemHeader*& last) {
    TFileRecord* record = NewFileRecord(CutAtCharBoundary(name, MaxNameBytes));
    record->Node = owner;
    if (!first)
        first = record;
    else
        last->Next = record;
    last = record;
    TItemHeader* ownerRecord = owner->Data;
    int32_t& count = ItemKind(ownerRecord->KindFlags) == ikFolder
                         ? static_cast<TFolderRecord*>(ownerRecord)->FileCount
                         : static_cast<TDiskRecord*>(ownerRecord)->FileCount;
    if (count < std::numeric_limits<int32_t>::max()) ++count;
    return record;
}

TTreeNode* TScanEngine::AddFolderItem(std::string_view name, TTreeNode* parent,
                                      TFolderRecord*& record) {
    record = NewFolderRecord();
    TTreeNode* node = nullptr;
    try {
        node = parent->Owner()->AddChild(parent, CutAtCharBoundary(name, MaxNameBytes), record);
    } catch (...) {
        FreeFolderRecord(record);
        record = nullptr;
        throw;
    }
    record->Node = node;
    record->DiskNode = CurrentDiskNode;
    hooks::SetNodeIcons(node);
    return node;
}

void TScanEngine::SetItemDescription(TItemHeader* record, std::string_view text) {
    if (!record || text.empty()) return;
    char** field = DescriptionField(record);
    if (!field || *field) return;
    *field = NewRecordText(text);
}

// ---------------------------------------------------------------------------
// The walk

void TScanEngine::PollCancel() {
    ScanProcessMessages();
    if (ScanCancelRequested()) ScanCancelled = 1;
}

void TScanEngine::RecordFile(TTreeNode* node, TItemHeader*& first, TItemHeader*& last,
                             const TDirEntry& entry, std::string_view name, uint64_t& clusters) {
    TDiskRecord* disk = m_disk;
    if (disk->TotalFiles < std::numeric_limits<int32_t>::max()) ++disk->TotalFiles;
    TFileRecord* file = AddFileItem(node, name, first, last);
    file->Attributes = entry.Attributes;
    file->Size = int32_t(StoredFileSize(entry.Size));
    file->CreatedOrCrc = m_time.Convert(entry.Created);
    file->Modified = m_time.Convert(entry.Modified);
    file->AccessedOrPackedSize = m_time.Convert(entry.Accessed);
    if (CopyDescriptions) CopyOldDescription(file);
    if (!PendingDescription.empty()) {
        SetItemDescription(file, PendingDescription);
        PendingDescription.clear();
    }
    TItemHeader* owner = node->Data;
    if (ItemKind(owner->KindFlags) == ikFolder) {
        auto* folder = static_cast<TFolderRecord*>(owner);
        folder->Size = SaturatingAdd(folder->Size, ScaledSize(entry.Size));
    }
    if (m_clusterBytes)
        clusters += entry.Size / m_clusterBytes + (entry.Size % m_clusterBytes ? 1 : 0);
}

// One folder of the walk: its node, what its listing found, and the
// sub-folders still to walk.
struct TScanEngine::TWalk {
    TTreeNode* Node = nullptr;
    TTreeNode* OldNode = nullptr;
    std::string Path;  // as shown and stored: the folder's absolute path
    std::string Bytes; // the same as the medium names it, to open files by
    int Handle = -1;  // the folder's handle while its sub-folders are walked
    int Level = 0;    // the disk 0, its folders 1, ...
    TItemHeader* First = nullptr;
    TItemHeader* Last = nullptr;
    uint64_t Clusters = 0;
    std::vector<TDirEntry> Subfolders;
    size_t NextSub = 0; // sub-folders are walked from the last found
    std::string BbsName, IonName, DizName;
    bool ChildDescribedByDiz = false;
    std::unordered_map<std::string_view, TTreeNode*> OldChildren;
    bool OldChildrenLoaded = false;
    TFolderVisit Visit; // what the archive scan shares of this folder

    TWalk() = default;
    TWalk(const TWalk&) = delete;
    TWalk& operator=(const TWalk&) = delete;
    ~TWalk() {
        if (Handle >= 0) ::close(Handle);
    }
    // A path that opens files of this folder: the folder's own while it
    // fits the system's limit, else one through its handle.
    std::string OpenPath() const {
        if (Bytes.size() + NAME_MAX + 2 < PATH_MAX || Handle < 0) return Bytes;
        return "/proc/self/fd/" + std::to_string(Handle);
    }
};

void TScanEngine::ReadFolder(TWalk& w, bool isRoot) {
    ++m_folderVisits;
    w.First = w.Last = w.Node->Data;
    w.Visit.Node = w.Node;
    w.Visit.OldNode = w.OldNode;
    w.Visit.FolderHandle = w.Handle;
    const std::string shownPath = w.Path + "/";
    SetScanDirText(std::string_view(shownPath));
    if (w.Handle < 0) return;

    TDirReader reader;
    if (!reader.ListHandle(w.Handle, m_fatAttributes, m_rootDevice)) {
        if (isRoot) ThrowFolderError(w.Path, reader.Error());
        ++UnreadableFolders; // it stays empty; the scan goes on
        return;
    }
    if (isRoot) m_rootDevice = reader.Device();
    TDirEntry entry;
    while (!ScanCancelled && reader.Next(entry)) {
        PollCancel();
        if (Options.Skips(entry)) {
            m_disk->ScanFlags |= 1;
            continue;
        }
        const bool isFolder = entry.Type == TEntryType::Folder;
        if (m_recase) entry.Name = RecasedName(entry.Name);
        if (isFolder) {
            w.Subfolders.push_back(std::move(entry));
            entry = TDirEntry();
            continue;
        }
        ReadArchiveComment = 0;
        PendingDescription.clear();
        // Only a regular file can be an archive: a FIFO named *.zip would
        // block the lister. The extension is tested first, on the name as
        // it stands: most files are no archive, and their paths are never
        // built.
        if (Options.BrowseArchiveCheck && entry.Type == TEntryType::File &&
            ScanHooks().ScanArchive) {
            const int type = GetArchiveType(entry.Name);
            if (type != aeNone && Options.ArchiveSupportEnabled[size_t(type - 1)] &&
                ScanHooks().ScanArchive(*this, w.Visit, w.OpenPath() + "/" + entry.MediaName(),
                                        entry))
                continue;
        }
        RecordFile(w.Node, w.First, w.Last, entry, entry.Name, w.Clusters);
        // Only regular files are read as description files: a FIFO or
        // device of that name would block or never end.
        if (entry.Type == TEntryType::File) {
            if (scan::EqualsFolded(entry.Name, "FILES.BBS"))
                w.BbsName = entry.MediaName();
            else if (scan::EqualsFolded(entry.Name, "DESCRIPT.ION"))
                w.IonName = entry.MediaName();
            else if (scan::EqualsFolded(entry.Name, "FILE_ID.DIZ"))
                w.DizName = entry.MediaName();
        }
    }
    // Archives recorded as folders count towards this folder's clusters;
    // one that took its description from its own FILE_ID.DIZ goes on for
    // the sub-folders.
    w.Clusters += w.Visit.Clusters;
    w.ChildDescribedByDiz = w.Visit.ChildDescribedByDiz;
    UnreadableFiles += uint32_t(reader.Unreadable());
    // A listing that fails part-way keeps what it found.
    if (reader.Error() != 0) {
        if (isRoot) ThrowFolderError(w.Path, reader.Error());
        ++UnreadableFolders;
    }
    w.NextSub = w.Subfolders.size();
}

void TScanEngine::ThrowFolderError(const std::string& path, int error) {
    ScanError = "Cannot read the folder " + path + ": " + std::strerror(error);
    throw std::runtime_error(ScanError);
}

void TScanEngine::FinishFolder(TWalk& w, bool& describedByDiz) {
    std::string dizText;
    const std::string openPath = w.OpenPath();
    if (Options.ImportDizCheck && !w.DizName.empty())
        dizText = ReadFileIdDizFile(openPath, w.DizName);
    ApplyDescriptionSources(w.Node, openPath, describedByDiz, w.ChildDescribedByDiz, dizText,
                            w.BbsName, w.IonName);
    // Descriptions carried over, or given to archives recorded as files.
    RecomputeDescribedFlag(w.Node->Data);

    ClustersUsed += w.Clusters;
    ProgressDone += double(w.Clusters);
    AdvanceScanProgress(double(w.Clusters));
    w.Node->SortChildren([](const TTreeNode* a, const TTreeNode* b) {
        return scan::CompareFolded(a->Text(), b->Text()) < 0;
    });
}

// The walk keeps its own stack of folders instead of recursing, and reaches
// each folder through its parent's handle: a tree of any depth, with paths
// of any length, is walked to the deepest level the catalog stores.
void TScanEngine::ScanTree(TTreeNode* rootNode, TTreeNode* oldRoot, bool& describedByDiz,
                           const std::string& rootPath) {
    std::vector<std::unique_ptr<TWalk>> stack;
    auto root = std::make_unique<TWalk>();
    root->Node = rootNode;
    root->OldNode = oldRoot;
    root->Path = rootPath;
    // The root as the user chose it, which may name a folder of the medium
    // in Windows-1252.
    root->Bytes = MediaPathBytes(std::string_view(rootPath));
    root->Handle = OpenFolderAt(AT_FDCWD, root->Bytes.empty() ? std::string("/") : root->Bytes);
    if (root->Handle < 0) {
        const int error = errno;
        ++m_folderVisits;
        ThrowFolderError(rootPath.empty() ? std::string("/") : rootPath, error);
    }
    ReadFolder(*root, true);
    stack.push_back(std::move(root));

    while (!stack.empty() && !ScanCancelled) {
        TWalk& w = *stack.back();
        if (w.NextSub == 0) {
            // Every sub-folder done: this folder is complete.
            w.Subfolders.clear();
            bool& described =
                stack.size() > 1 ? stack[stack.size() - 2]->ChildDescribedByDiz : describedByDiz;
            FinishFolder(w, described);
            TTreeNode* done = w.Node;
            stack.pop_back();
            if (stack.empty()) break;
            TItemHeader* owner = stack.back()->Node->Data;
            if (ItemKind(owner->KindFlags) == ikFolder) {
                auto* self = static_cast<TFolderRecord*>(owner);
                self->Size =
                    SaturatingAdd(self->Size, static_cast<TFolderRecord*>(done->Data)->Size);
            }
            continue;
        }
        const TDirEntry& sub = w.Subfolders[--w.NextSub];
        if (w.Level + 1 > MaxFolderLevel) {
            // Deeper than the catalog stores: left out, and said so.
            ++FoldersCutOff;
            continue;
        }
        TFolderRecord* folder = nullptr;
        TTreeNode* child = AddFolderItem(sub.Name, w.Node, folder);
        folder->Attributes = sub.Attributes;
        folder->Created = m_time.Convert(sub.Created);
        folder->Modified = m_time.Convert(sub.Modified);
        folder->Accessed = m_time.Convert(sub.Accessed);
        if (CopyDescriptions) CopyOldDescription(folder);
        TTreeNode* oldChild = nullptr;
        if (w.OldNode) {
            if (!w.OldChildrenLoaded) {
                if (w.OldNode->Data && ItemKind(w.OldNode->Data->KindFlags) == ikFolder)
                    scan::LoadSubfolders(w.OldNode);
                // The first child of that name counts, as a linear search
                // from the front would find it.
                for (TTreeNode* c : w.OldNode->Children())
                    w.OldChildren.emplace(c->Text(), c);
                w.OldChildrenLoaded = true;
            }
            auto it = w.OldChildren.find(std::string_view(child->Text()));
            if (it != w.OldChildren.end()) oldChild = it->second;
        }
        auto next = std::make_unique<TWalk>();
        next->Node = child;
        next->OldNode = oldChild;
        next->Path = w.Path + "/" + sub.Name;
        next->Bytes = w.Bytes + "/" + sub.MediaName();
        next->Level = w.Level + 1;
        // Another file system's folder is recorded, not entered.
        if (!sub.OtherDevice) {
            next->Handle = OpenFolderAt(w.Handle, sub);
            if (next->Handle < 0) ++UnreadableFolders; // it stays empty
        }
        ReadFolder(*next, false);
        stack.push_back(std::move(next));
    }
}

void TScanEngine::ApplyDescriptionSources(TTreeNode* node, const std::string& path,
                                          bool& describedByDiz, bool& childDescribedByDiz,
                                          const std::string& dizText, const std::string& bbsName,
                                          const std::string& ionName) {
    for (int position = 0; position < int(Options.ImportDescList.size()); ++position) {
        try {
            switch (Options.GetDescSourceAt(position)) {
            case 0:
                if (Options.ImportDizCheck && !dizText.empty()) {
                    SetItemDescription(node->Data, dizText);
                    describedByDiz = true;
                }
                childDescribedByDiz = false;
                break;
            case 1:
                if (Options.ImportBBSCheck && !bbsName.empty())
                    ReadFilesBbsFile(node, path, bbsName, childDescribedByDiz);
                break;
            case 2:
                if (Options.Import4DOSCheck && !ionName.empty())
                    ReadDescriptIonFile(node, path, ionName, childDescribedByDiz);
                break;
            case 3:
                childDescribedByDiz = false;
                break;
            default:
                break;
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // A description file that cannot be read ends this step quietly.
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The disk

bool TScanEngine::ScanDisk(const QString& root, const QString& virtualRoot) {
    if (!CatalogNode || !CatalogNode->Data || !CheckDriveReady(root, true)) return false;
    SetBusyState(QStringLiteral("Scanning disk for data..."), 2);
    ScanCancelled = 0;
    ScanCompleted = 0;
    hooks::LockUpdates(true);
    SetScanTopText(QStringLiteral("Initializing catalog update..."));

    TTreeNode* newNode = nullptr;
    m_time = TLocalDosTime(); // offsets of this run's time zone
    UnreadableFolders = 0;
    UnreadableFiles = 0;
    FoldersCutOff = 0;
    UnreadableDescFiles = 0;
    DescFilesCut = 0;
    ArchiveNotices.clear();
    ScanError.clear();
    try {
        // The disk's name, unique among the catalog's disks (the disk being
        // replaced does not clash with itself).
        std::string name = DiskName.empty() ? "Disk " + root.toStdString() : DiskName;
        name = MakeUniqueDiskName(UpdateNode ? UpdateNode : CatalogNode, name);
        // The old disk is collapsed before it goes; its replacement is
        // shown as the user left it.
        const bool wasExpanded = UpdateNode && UpdateNode->Expanded();
        if (UpdateNode) UpdateNode->SetExpanded(false);

        if (ChangeSerial == 1)
            SetVolumeSerial(root, QRandomGenerator::global()->bounded(0xFFFFFFFFu));

        newNode = CatalogNode->Owner()->AddChild(CatalogNode, name);
        if (ScanHooks().HoldDiskNode) ScanHooks().HoldDiskNode(newNode);

        // Volume data read again (a new serial is read back); a rescan keeps
        // the disk's description.
        FreeRecordText(NewDiskInfo->Description);
        FreeRecordText(NewDiskInfo->VirtualRoot);
        InitDiskRecord(root, NewDiskInfo);
        const TDiskRecord* old =
            UpdateNode ? static_cast<const TDiskRecord*>(UpdateNode->Data) : nullptr;
        if (old && old->Description) NewDiskInfo->Description = NewRecordText(old->Description);
        TDiskRecord* disk = NewDiskRecord();
        std::memcpy(static_cast<void*>(disk), static_cast<const void*>(NewDiskInfo),
                    sizeof(TDiskRecord));
        disk->Description = nullptr;
        disk->VirtualRoot = nullptr;
        disk->Next = nullptr;
        disk->Node = newNode;
        newNode->Data = disk;
        SetRecordText(disk->Description, RecordText(NewDiskInfo->Description));
        if (!virtualRoot.isEmpty()) {
            disk->KindFlags |= kfVirtual;
            SetRecordText(disk->VirtualRoot, virtualRoot.toStdString());
        }
        m_disk = disk;
        ProgressTotal = double(int64_t(disk->TotalClusters) - disk->FreeClusters);
        ProgressDone = 0;
        ClustersUsed = 0;
        SetScanProgressTotal(ProgressTotal);
        hooks::SetNodeIcons(newNode);

        if (ScanCancelled) throw EScanAborted();
        CurrentDiskNode = newNode;
        OldDescriptions.clear();
        CopyDescriptions = Options.KeepCurrentCheck ? 1 : 0;
        if (CopyDescriptions) {
            SetScanTopText(QStringLiteral("Searching for existing descriptions..."));
            SetScanBottomText(QStringLiteral("Reading from disk in catalog:"));
            CollectOldDescriptions(Options.ImportDescCombo == 1 || !UpdateNode ? CatalogNode
                                                                               : UpdateNode);
            SortOldDescriptions();
        }
        SetScanTopText(QStringLiteral("Scanning disk, please wait..."));
        SetScanBottomText(QStringLiteral("Reading file data in:"));
        // A folder's share of its drive's used space is not known before
        // the walk: the bar then only runs.
        ShowScanProgressBar(virtualRoot.isEmpty() && ProgressTotal > 0);

        // The walk: whenever the root can be read, whatever the volume says
        // of its used space (tmpfs reports none).
        m_clusterBytes = uint64_t(disk->BytesPerSector) * disk->SectorsPerCluster;
        m_folderVisits = 0;
        m_rootDevice = 0;
        const std::optional<TDrive> drive = DriveService().Find(root);
        m_fatAttributes = drive && FileSystemKeepsFatAttributes(drive->FsType);
        m_recase = drive && FileSystemIgnoresCase(drive->FsType);
        QString start = virtualRoot.isEmpty() ? root : virtualRoot;
        while (start.endsWith(QLatin1Char('/')))
            start.chop(1);
        bool describedByDiz = false;
        ScanTree(newNode, UpdateNode, describedByDiz, start.toStdString());

        if (ScanCancelled) throw EScanAborted();
        SetScanProgressPosition(100);
        if (ScanHooks().HoldDiskNode) ScanHooks().HoldDiskNode(nullptr);
        disk->TotalFolders =
            uint16_t(std::min<uint64_t>(m_folderVisits ? m_folderVisits - 1 : 0, 65535));

        // Capacity fix-up: files taking more clusters than the volume
        // reports (compressed volumes, some CD-ROMs, tmpfs).
        if (uint64_t(std::max<int32_t>(disk->TotalClusters, 0)) < ClustersUsed) {
            disk->TotalClusters =
                int32_t(std::min<uint64_t>(ClustersUsed, std::numeric_limits<int32_t>::max()));
            disk->FreeClusters = 0;
            disk->LostClusters = 0;
            disk->KindFlags |= kfArchive;
        } else {
            const int64_t lost =
                int64_t(disk->TotalClusters) - disk->FreeClusters - int64_t(ClustersUsed);
            disk->LostClusters = int32_t(std::clamp<int64_t>(
                lost, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        }

        static_cast<TCatalogRecord*>(CatalogNode->Data)->Modified = 1;
        OldDescriptions.clear();
        if (UpdateNode) {
            for (auto& moved : MovedArchiveNodes)
                moved.first->Data = nullptr;
            MovedArchiveNodes.clear();
            TTreeNode* oldNode = UpdateNode;
            UpdateNode = nullptr;
            scan::DeleteCatalogNode(oldNode);
        }
        hooks::SelectNode(newNode);
        if (wasExpanded) newNode->SetExpanded(true);
        if (ScanHooks().SortDiskNodes) ScanHooks().SortDiskNodes(CatalogNode);
        if (Options.EjectMediaCheck) {
            SetScanTopText(QStringLiteral("Finished, ejecting media..."));
            EjectMedia(root);
        }
        ScanCompleted = 1;
    } catch (const std::exception& e) {
        if (ScanError.empty()) ScanError = e.what();
        RollBack(newNode);
    } catch (...) {
        RollBack(newNode);
    }
    if (ScanHooks().HoldDiskNode) ScanHooks().HoldDiskNode(nullptr);
    m_disk = nullptr;
    CurrentDiskNode = ScanCompleted ? CurrentDiskNode : nullptr;
    MovedArchiveNodes.clear();
    hooks::LockUpdates(false);
    hooks::RefillMainList();
    SetBusyState(QString(), 0);
    return ScanCompleted;
}

QStringList TScanEngine::ScanNotes(bool withArchives) const {
    QStringList notes;
    auto count = [&](uint32_t n, const char* one, const char* many) {
        if (n == 1) notes << QString::fromLatin1(one);
        if (n > 1) notes << QString::fromLatin1(many).arg(n);
    };
    count(UnreadableFolders, "1 folder could not be read", "%1 folders could not be read");
    count(UnreadableFiles, "1 file could not be read", "%1 files could not be read");
    count(FoldersCutOff, "1 folder lies more than 255 levels deep and was left out",
          "%1 folders lie more than 255 levels deep and were left out");
    count(UnreadableDescFiles, "1 description file could not be read",
          "%1 description files could not be read");
    const QString cap = QString::number(kMaxDescListFileBytes >> 20);
    if (DescFilesCut == 1)
        notes << QStringLiteral("1 description file was read only as far as its first %1 MB")
                     .arg(cap);
    if (DescFilesCut > 1)
        notes << QStringLiteral("%1 description files were read only as far as their first %2 MB")
                     .arg(DescFilesCut)
                     .arg(cap);
    if (withArchives && !ArchiveNotices.empty()) {
        // Named in the order of their paths, so that the user can find
        // them; a long list is cut short.
        constexpr size_t named = 10;
        std::vector<std::string> sorted = ArchiveNotices;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        QString note = n == 1 ? QStringLiteral("1 archive could not be read whole:")
                              : QStringLiteral("%1 archives could not be read whole:").arg(n);
        for (size_t i = 0; i < std::min(n, named); ++i)
            note += QLatin1Char('\r') + QString::fromStdString(sorted[i]);
        if (n > named) note += QStringLiteral("\r... and %1 more").arg(n - named);
        notes << note;
    }
    return notes;
}

void TScanEngine::RollBack(TTreeNode* newNode) {
    OldDescriptions.clear();
    // Archive folders reused from the old disk go back where they were.
    for (auto& [oldNode, movedTo] : MovedArchiveNodes) {
        TItemHeader* record = movedTo ? movedTo->Data : nullptr;
        if (movedTo) movedTo->Data = nullptr;
        if (!record) continue;
        oldNode->Data = record;
        record->Node = oldNode;
        if (ItemKind(record->KindFlags) == ikFolder) {
            TTreeNode* oldDisk = oldNode;
            while (oldDisk->Parent() && oldDisk->Parent()->Data &&
                   ItemKind(oldDisk->Parent()->Data->KindFlags) != ikCatalog)
                oldDisk = oldDisk->Parent();
            static_cast<TFolderRecord*>(record)->DiskNode = oldDisk;
        }
        for (TFileRecord* file = record->Next; file; file = file->Next)
            file->Node = oldNode;
    }
    MovedArchiveNodes.clear();
    scan::FreeBuiltSubtree(newNode);
    ScanCompleted = 0;
}
