#include "scanner/ScanEngine.h"

#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/VolumeInfo.h"
#include "core/WaitWindow.h"
#include "platform/DirScan.h"
#include "platform/Drives.h"
#include "scanner/CatalogAccess.h"
#include "scanner/FoldedNames.h"
#include "scanner/ScanHooks.h"
#include "scanner/ScanProgress.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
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

int64_t SaturatingAdd(int64_t a, int64_t b) {
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b)
        return std::numeric_limits<int64_t>::max();
    return a + b;
}

int64_t ScaledSize(uint64_t size) {
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) / 10000;
    return size >= limit ? std::numeric_limits<int64_t>::max() : int64_t(size) * 10000;
}

char*& DescriptionField(TItemHeader* item) {
    switch (ItemKind(item->KindFlags)) {
    case ikFile:
        return static_cast<TFileRecord*>(item)->Description;
    case ikFolder:
        return static_cast<TFolderRecord*>(item)->Description;
    default:
        return static_cast<TDiskRecord*>(item)->Description;
    }
}

} // namespace

bool FileSystemIgnoresCase(const QString& fsType) {
    static const char* const kinds[] = {"vfat", "msdos", "exfat", "iso9660", "udf", "cifs", "smb3"};
    for (const char* kind : kinds)
        if (fsType == QLatin1String(kind)) return true;
    return false;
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
    char*& field = DescriptionField(record);
    if (field) return;
    field = NewRecordText(text);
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

void TScanEngine::ScanFolder(TTreeNode* node, TTreeNode* oldNode, bool& describedByDiz,
                             const std::string& path, bool walk) {
    ++m_folderVisits;
    TItemHeader* first = node->Data;
    TItemHeader* last = node->Data;
    uint64_t clusters = 0;
    const std::string shownPath = path + "/";
    SetScanDirText(QString::fromUtf8(shownPath.data(), qsizetype(shownPath.size())));

    std::vector<TDirEntry> subfolders;
    std::string bbsName, ionName, dizName;
    TFolderVisit visit;
    visit.Node = node;
    visit.OldNode = oldNode;
    if (walk) {
        TDirReader reader;
        const bool isRoot = m_folderVisits == 1;
        if (!reader.Open(path.empty() ? std::string("/") : path, m_fatAttributes, m_rootDevice)) {
            // A folder that may not be read, or that went away since its
            // parent was listed, stays empty; anything else is a read
            // failure of the medium and ends the scan. The root must open.
            const int error = reader.Error();
            if (isRoot || !(error == EACCES || error == EPERM || error == ENOENT ||
                            error == ENOTDIR || error == ELOOP))
                throw std::runtime_error("cannot read folder " + path + ": " +
                                         std::strerror(error));
        } else {
            if (isRoot) m_rootDevice = reader.Device();
            TDirEntry entry;
            while (!ScanCancelled && reader.Next(entry)) {
                PollCancel();
                const bool isFolder = entry.Type == TEntryType::Folder;
                const uint8_t hidden = entry.Attributes & 0x12;
                if ((isFolder && hidden == 0x12 && Options.IgnoreFoldersCheck) ||
                    (!isFolder && hidden == 0x02 && Options.IgnoreFilesCheck) ||
                    (isFolder && Options.IgnoreRecycleCheck &&
                     scan::EqualsFolded(entry.Name, "Recycled"))) {
                    m_disk->ScanFlags |= 1;
                    continue;
                }
                if (m_recase) entry.Name = RecasedName(entry.Name);
                if (isFolder) {
                    subfolders.push_back(std::move(entry));
                    entry = TDirEntry();
                    continue;
                }
                ReadArchiveComment = 0;
                PendingDescription.clear();
                // Only a regular file can be an archive: a FIFO named
                // *.zip would block the lister.
                if (Options.BrowseArchiveCheck && entry.Type == TEntryType::File &&
                    ScanHooks().ScanArchive &&
                    ScanHooks().ScanArchive(*this, visit, path + "/" + entry.Name, entry))
                    continue;
                RecordFile(node, first, last, entry, entry.Name, clusters);
                // Only regular files are read as description files: a FIFO
                // or device of that name would block or never end.
                if (entry.Type == TEntryType::File) {
                    if (scan::EqualsFolded(entry.Name, "FILES.BBS"))
                        bbsName = entry.Name;
                    else if (scan::EqualsFolded(entry.Name, "DESCRIPT.ION"))
                        ionName = entry.Name;
                    else if (scan::EqualsFolded(entry.Name, "FILE_ID.DIZ"))
                        dizName = entry.Name;
                }
            }
            if (reader.Error() != 0)
                throw std::runtime_error("cannot read folder " + path + ": " +
                                         std::strerror(reader.Error()));
        }
    }

    clusters += visit.Clusters;

    // Sub-folders, only now that this folder is closed, from the last found.
    bool childDescribedByDiz = visit.ChildDescribedByDiz;
    std::unordered_map<std::string_view, TTreeNode*> oldChildren;
    bool oldChildrenLoaded = false;
    for (size_t i = subfolders.size(); i-- > 0 && !ScanCancelled;) {
        const TDirEntry& sub = subfolders[i];
        TFolderRecord* folder = nullptr;
        TTreeNode* child = AddFolderItem(sub.Name, node, folder);
        folder->Attributes = sub.Attributes;
        folder->Created = m_time.Convert(sub.Created);
        folder->Modified = m_time.Convert(sub.Modified);
        folder->Accessed = m_time.Convert(sub.Accessed);
        if (CopyDescriptions) CopyOldDescription(folder);
        TTreeNode* oldChild = nullptr;
        if (oldNode) {
            if (!oldChildrenLoaded) {
                if (oldNode->Data && ItemKind(oldNode->Data->KindFlags) == ikFolder)
                    scan::LoadSubfolders(oldNode);
                // The first child of that name counts, as a linear search
                // from the front would find it.
                for (TTreeNode* c : oldNode->Children())
                    oldChildren.emplace(c->Text(), c);
                oldChildrenLoaded = true;
            }
            auto it = oldChildren.find(std::string_view(child->Text()));
            if (it != oldChildren.end()) oldChild = it->second;
        }
        ScanFolder(child, oldChild, childDescribedByDiz, path + "/" + sub.Name, !sub.OtherDevice);
        TItemHeader* owner = node->Data;
        if (ItemKind(owner->KindFlags) == ikFolder) {
            auto* self = static_cast<TFolderRecord*>(owner);
            self->Size = SaturatingAdd(self->Size, folder->Size);
        }
    }
    subfolders.clear();
    if (ScanCancelled) return; // everything built is about to be removed

    std::string dizText;
    if (Options.ImportDizCheck && !dizName.empty()) dizText = ReadFileIdDizFile(path, dizName);
    ApplyDescriptionSources(node, path, describedByDiz, childDescribedByDiz, dizText, bbsName,
                            ionName);

    ClustersUsed += clusters;
    ProgressDone += double(clusters);
    AdvanceScanProgress(double(clusters));
    node->SortChildren([](const TTreeNode* a, const TTreeNode* b) {
        return scan::CompareFolded(a->Text(), b->Text()) < 0;
    });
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
    try {
        // The disk's name, unique among the catalog's disks (the disk being
        // replaced does not clash with itself).
        std::string name = DiskName.empty() ? "Disk " + root.toStdString() : DiskName;
        name = MakeUniqueDiskName(UpdateNode ? UpdateNode : CatalogNode, name);
        if (UpdateNode) UpdateNode->SetExpanded(false);

        if (ChangeSerial == 1)
            SetVolumeSerial(root, QRandomGenerator::global()->bounded(0xFFFFFFFFu));

        newNode = CatalogNode->Owner()->AddChild(CatalogNode, name);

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
            SetScanTopText(QStringLiteral("Searching for existings descriptions..."));
            SetScanBottomText(QStringLiteral("Reading from disk in catalog:"));
            CollectOldDescriptions(Options.ImportDescCombo == 1 || !UpdateNode ? CatalogNode
                                                                               : UpdateNode);
            SortOldDescriptions();
        }
        SetScanTopText(QStringLiteral("Scanning disk, please wait..."));
        SetScanBottomText(QStringLiteral("Reading file data in:"));
        ShowScanProgressBar();

        // The walk: whenever the root can be read, whatever the volume says
        // of its used space (tmpfs reports none).
        m_clusterBytes = uint64_t(disk->BytesPerSector) * disk->SectorsPerCluster;
        m_folderVisits = 0;
        m_rootDevice = 0;
        const std::optional<TDrive> drive = DriveService().Find(root);
        m_fatAttributes = drive && (drive->FsType == QLatin1String("vfat") ||
                                    drive->FsType == QLatin1String("msdos"));
        m_recase = drive && FileSystemIgnoresCase(drive->FsType);
        QString start = virtualRoot.isEmpty() ? root : virtualRoot;
        while (start.endsWith(QLatin1Char('/')))
            start.chop(1);
        bool describedByDiz = false;
        ScanFolder(newNode, UpdateNode, describedByDiz, start.toStdString(), true);

        if (ScanCancelled) throw EScanAborted();
        SetScanProgressPosition(100);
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
        if (ScanHooks().SortDiskNodes) ScanHooks().SortDiskNodes(CatalogNode);
        if (Options.EjectMediaCheck) {
            SetScanTopText(QStringLiteral("Finished, ejecting media..."));
            EjectMedia(root);
        }
        ScanCompleted = 1;
    } catch (...) {
        RollBack(newNode);
    }
    m_disk = nullptr;
    CurrentDiskNode = ScanCompleted ? CurrentDiskNode : nullptr;
    MovedArchiveNodes.clear();
    hooks::LockUpdates(false);
    hooks::RefillMainList();
    SetBusyState(QString(), 0);
    return ScanCompleted;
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
