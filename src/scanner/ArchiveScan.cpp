#include "scanner/ArchiveScan.h"

#include "archive/ArcBase.h"
#include "archive/ZipTV.h"
#include "core/ArchiveKinds.h"
#include "core/CatalogHooks.h"
#include "core/DescFiles.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "platform/MediaNames.h"
#include "scanner/ArchiveExtract.h"
#include "scanner/CatalogAccess.h"
#include "scanner/FoldedNames.h"
#include "scanner/ScanEngine.h"
#include "scanner/ScanProgress.h"

#include <algorithm>
#include <limits>
#include <new>
#include <sys/stat.h>

namespace {

uint32_t Saturated32(uint64_t value) {
    return value >= 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value);
}

int64_t ScaledSize(uint64_t size) {
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) / 10000;
    return size >= limit ? std::numeric_limits<int64_t>::max() : int64_t(size) * 10000;
}

void CountUp(int32_t& counter, int64_t by) {
    counter =
        int32_t(std::min<int64_t>(int64_t(counter) + by, std::numeric_limits<int32_t>::max()));
}

std::string FoldedKey(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        c = char(scan::FoldByte(c));
    return key;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (uint8_t(c) >= 0x80) return false;
    return true;
}

// Stored names and comments are UTF-8 where they are valid UTF-8, else the
// DOS code page.
std::string DecodedText(const std::string& bytes, bool* cp437 = nullptr) {
    if (cp437) *cp437 = false;
    if (IsAscii(bytes)) return bytes;
    return DecodeDescText(QByteArray::fromStdString(bytes), cp437).toStdString();
}

// A name written wholly in capitals, re-cased (README.TXT: Readme.txt).
std::string FixedCase(const std::string& name) {
    for (char c : name)
        if (c >= 'a' && c <= 'z') return name;
    if (IsAscii(name)) {
        // The common case without a detour through QString.
        std::string out = name;
        bool first = true;
        for (char& c : out) {
            if (c == '\\' || c == '/') {
                first = true;
                continue;
            }
            if (!first && c >= 'A' && c <= 'Z') c = char(c + 32);
            first = false;
        }
        return name.size() >= 2 ? out : name;
    }
    return FixNameCase(QString::fromStdString(name)).toStdString();
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint64_t ClustersOf(uint64_t size, uint64_t clusterBytes) {
    if (!clusterBytes) return 0;
    return size / clusterBytes + (size % clusterBytes ? 1 : 0);
}

// The directory entry of a file that a cabinet set continues into.
bool ReadEntry(const std::string& path, TDirEntry& entry) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    entry = TDirEntry();
    entry.Bytes = FileNameOf(path);
    entry.Name = CatalogName(entry.Bytes);
    if (entry.Name == entry.Bytes) entry.Bytes.clear();
    entry.Type = TEntryType::File;
    entry.Size = uint64_t(st.st_size);
    entry.Created = st.st_mtime;
    entry.Modified = st.st_mtime;
    entry.Accessed = st.st_atime;
    entry.Mode = st.st_mode;
    entry.Attributes =
        uint8_t((entry.Name[0] == '.' ? 0x02 : 0) | ((st.st_mode & S_IWUSR) ? 0 : 0x01));
    return true;
}

// Ends listing a cabinet that belongs to a set recorded already.
struct EStopListing {};

// Most programs hold no archive, and a file too short to hold one (an
// empty .exe) is none either: that is no news. A damaged archive found
// inside a program, or a file that could not be read, still is.
bool HoldsNoArchive(const TZipTV& tv) {
    return tv.ArcType() == TArcType::Unknown ||
           (tv.ArcType() == TArcType::FileError && tv.DetectSysError == 0);
}

} // namespace

TArchiveScan& ArchiveScanner() {
    static TArchiveScan scanner;
    return scanner;
}

void InstallArchiveScan() {
    ScanHooks().ScanArchive = [](TScanEngine& engine, TFolderVisit& visit, const std::string& path,
                                 const TDirEntry& entry) {
        return ArchiveScanner().ScanArchive(engine, visit, path, entry);
    };
}

TArchiveScan::TArchiveScan() : m_lister(std::make_unique<TZipTV>()) {
    m_lister->Loaded(); // every member: "*.*"
    m_lister->OnRead = [this](TZipTV& tv, int64_t, int) { ZipViewRead(tv); };
    // A notice of damage (a header that fails its check or is none, an
    // archive cut short) means the walk ended early: what was listed is
    // kept, and the archive is named as one that could not be listed
    // whole. Errors are caught where the listing runs; a volume notice
    // tells of no damage.
    m_lister->OnError = [this](TZipCommon& sender, const std::string& fn, const std::string&,
                               int code) {
        if (sender.ErrorIsFatal || code == ArcErr::NextVolume || m_damage != 0) return;
        m_damage = code;
        // A member passed over is what that notice names.
        if (code == ArcErr::SkippedFile) m_damagedMember = fn;
    };
}

TArchiveScan::~TArchiveScan() = default;

bool TArchiveScan::ScanArchive(TScanEngine& engine, TFolderVisit& visit, const std::string& path,
                               const TDirEntry& entry) {
    const TScanOptions& options = engine.Options;
    const int type = GetArchiveType(entry.Name);
    ArchiveComment.clear();
    if (type == aeNone) return false;
    const bool enabled = options.ArchiveSupportEnabled[size_t(type - 1)];
    auto readComment = [&] {
        engine.ReadArchiveComment =
            enabled && ArchiveTypeHoldsComment(type) && options.ImportCommentCheck ? 1 : 0;
    };
    readComment();
    if (!enabled || !options.BrowseArchiveCheck) return false;

    // A later volume of an ARJ set belongs to the set's first volume, whose
    // listing books each volume's members under that volume's own folder.
    // Met before the first volume, it has the set listed now. A volume the
    // set only passes through (no member ends in it) is a plain file, unless
    // an update finds its old folder unchanged.
    bool volumeOfListedSet = false;
    if (type == aeARJ && !options.ArchiveDescOnly && !visit.MemberNames.count(path)) {
        const std::string first = ArjSetFirstVolume(path);
        TDirEntry firstEntry;
        if (!first.empty() && !visit.MemberNames.count(first) && ReadEntry(first, firstEntry)) {
            if (engine.RecasesNames()) firstEntry.Name = FixedCase(firstEntry.Name);
            ScanArchive(engine, visit, first, firstEntry);
            readComment();
        }
        volumeOfListedSet = !first.empty() && visit.MemberNames.count(first);
    }

    // A later file of a cabinet set recorded with an earlier one.
    if (visit.MemberNames.count(path)) return true;
    SetScanDirText(std::string_view(MediaPathText(path)));
    if (engine.CurrentDiskNode != m_timeDisk) {
        // A new scan: this run's time zone.
        m_time = TLocalDosTime();
        m_timeDisk = engine.CurrentDiskNode;
    }
    m_engine = &engine;
    m_visit = &visit;
    m_path = path;

    if (options.ArchiveQuickScan && engine.UpdateNode && visit.OldNode &&
        ReuseOldArchive(path, entry))
        return true;
    if (volumeOfListedSet) {
        SetScanDirText(std::string_view(MediaPathText(path.substr(0, path.find_last_of('/') + 1))));
        m_engine = nullptr;
        m_visit = nullptr;
        return false;
    }

    // Listing.
    const size_t slash = path.find_last_of('/');
    m_folderPrefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (char& c : m_folderPrefix)
        if (c == '/') c = '\\';
    m_folder = nullptr;
    m_first = m_last = nullptr;
    m_archiveFolderNode = visit.Node;
    m_previousVolumeNode = nullptr;
    m_previousNames.clear();
    m_searchRec = entry;
    m_memberCount = 0;
    m_listingFailed = false;
    m_damage = 0;
    m_damagedMember.clear();
    m_made.clear();
    m_currentFile = path;
    m_skipCurrentFile = false;
    m_dizMember.clear();
    m_bbsMember.clear();
    m_ionMember.clear();
    TZipTV& tv = *m_lister;
    ++ArchivesListed;
    try {
        tv.ListArchive(path, visit.FolderHandle >= 0 ? visit.FolderHandle : AT_FDCWD);
    } catch (const EStopListing&) {
        // The rest of the set was recorded with its first file.
    } catch (const E_RAISE& e) {
        m_listingFailed = true;
        if (!(type == aeEXE && HoldsNoArchive(tv)))
            engine.ArchiveNotices.push_back(MediaPathText(path) + ": " + e.what());
    } catch (const std::exception& e) {
        m_listingFailed = true;
        engine.ArchiveNotices.push_back(MediaPathText(path) + ": " + e.what());
    }
    if (!m_listingFailed && m_damage != 0) {
        std::string notice = MediaPathText(path) + ": " + ArcErrorMessage(m_damage);
        // Quoted, so that a name of spaces shows; escaped, so that none
        // forges a line of the closing box.
        if (!m_damagedMember.empty()) notice += ": \"" + EscapedText(m_damagedMember) + "\"";
        engine.ArchiveNotices.push_back(notice);
    }

    if (m_listingFailed && !m_made.empty()) {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            visit.MemberNames.erase(it->Path);
            scan::FreeBuiltSubtree(it->Node);
        }
        m_made.clear();
        m_folder = nullptr;
        m_archiveFolderNode = visit.Node;
    }
    SetScanDirText(std::string_view(
        MediaPathText(path.substr(0, slash == std::string::npos ? 0 : slash + 1))));

    const bool recorded = !m_listingFailed && m_memberCount > 0 && !m_made.empty();
    if (recorded) RecordFolderCounters();
    if (!recorded) m_folder = nullptr;

    if (ArchiveExtractable[size_t(type - 1)]) ReadDescriptionSources(type, path);
    // Member comments, descriptions carried over and those of the
    // description files: each archive folder with a described member is
    // marked, as it is when read back from the catalog file.
    if (recorded)
        for (const TMade& made : m_made)
            RecomputeDescribedFlag(made.Node->Data);
    m_engine = nullptr;
    m_visit = nullptr;
    return recorded;
}

bool TArchiveScan::ReuseOldArchive(const std::string& path, const TDirEntry& entry) {
    TFolderVisit& visit = *m_visit;
    TTreeNode* old = visit.OldNode;
    if (!visit.OldChildNamesBuilt) {
        if (old->Data && ItemKind(old->Data->KindFlags) == ikFolder) scan::LoadSubfolders(old);
        for (TTreeNode* child : old->Children())
            visit.OldChildNames.emplace(FoldedKey(child->Text()), child);
        visit.OldChildNamesBuilt = true;
    }
    auto it = visit.OldChildNames.find(FoldedKey(entry.Name));
    if (it == visit.OldChildNames.end()) return false;
    TTreeNode* oldNode = it->second;
    auto* record = static_cast<TFolderRecord*>(oldNode->Data);
    // Only an archive folder that is still the old disk's own (two names
    // that differ only in case find the same one).
    if (!record || ItemKind(record->KindFlags) != ikFolder || !(record->KindFlags & kfArchive) ||
        record->Node != oldNode)
        return false;
    if (record->Modified != m_time.Convert(entry.Modified) ||
        record->Size != ScaledSize(entry.Size))
        return false;

    scan::LoadFileList(oldNode);
    TTreeNode* node = visit.Node->Owner()->AddChild(visit.Node, oldNode->Text(), record);
    node->SetImageIndex(oldNode->ImageIndex());
    node->SetSelectedIndex(oldNode->SelectedIndex());
    m_engine->MovedArchiveNodes.emplace_back(oldNode, node);
    // A changed cabinet of its set, listed later, stops at this one.
    visit.MemberNames.insert(path);
    record->Node = node;
    record->DiskNode = m_engine->CurrentDiskNode;
    for (TFileRecord* file = record->Next; file; file = file->Next)
        file->Node = node;

    TDiskRecord* disk = m_engine->ScannedDisk();
    visit.Clusters +=
        ClustersOf(entry.Size, uint64_t(disk->BytesPerSector) * disk->SectorsPerCluster);
    CountUp(disk->ArchiveFiles, record->FileCount);
    CountUp(disk->TotalFiles, 1);
    TItemHeader* parent = visit.Node->Data;
    if (ItemKind(parent->KindFlags) == ikFolder) {
        auto* folder = static_cast<TFolderRecord*>(parent);
        folder->Size = SaturatingAdd(folder->Size, record->Size);
    }
    return true;
}

void TArchiveScan::ZipViewRead(TZipTV& tv) {
    TScanEngine& engine = *m_engine;
    const TScanOptions& options = engine.Options;
    if (engine.ReadArchiveComment) {
        ArchiveComment = DecodedText(tv.ZipComment, &m_commentCp437);
        engine.ReadArchiveComment = 0;
    }
    if (!options.BrowseArchiveCheck) return;
    const std::string& stored = tv.FileName;
    for (char c : stored)
        if (uint8_t(c) < 32) return;
    // Folder entries, however the format marks them.
    if (stored.empty() || tv.ExternalAttr == 16 || stored.back() == '\\') return;

    // A cabinet set that continues into a file recorded already.
    const std::string& current = tv.Input().Name();
    if (current != m_currentFile) {
        m_currentFile = current;
        m_skipCurrentFile = current != m_path && m_visit->MemberNames.count(current) &&
                            !std::any_of(m_made.begin(), m_made.end(),
                                         [&](const TMade& m) { return m.Path == current; });
    }
    if (m_skipCurrentFile) throw EStopListing();

    std::string name = stored;
    if (!m_folderPrefix.empty() && name.size() > m_folderPrefix.size() &&
        name.compare(0, m_folderPrefix.size(), m_folderPrefix) == 0)
        name.erase(0, m_folderPrefix.size());
    name = MemberNameText(name);
    const TArcType kind = tv.ArcType();
    if (kind != TArcType::GZip && kind != TArcType::TAR) name = FixedCase(name);

    if (scan::EqualsFolded(name, "File_id.diz") && m_dizMember.empty()) m_dizMember = stored;
    if (options.ArchiveDescOnly) return;
    if (scan::EqualsFolded(name, "Files.bbs") && m_bbsMember.empty()) m_bbsMember = stored;
    if (scan::EqualsFolded(name, "Descript.ion") && m_ionMember.empty()) m_ionMember = stored;

    if (!(m_memberCount > 0 && m_folder &&
          scan::EqualsFolded(CatalogName(FileNameOf(current)), m_archiveFolderNode->Text())))
        NewArchiveFolder(tv);
    ++m_memberCount;

    // A member spanning two cabinets is listed by both: it is recorded with
    // the first.
    if (m_previousVolumeNode && kind == TArcType::CAB) {
        if (m_previousNames.count(name)) return;
        m_previousVolumeNode = nullptr;
        m_previousNames.clear();
    }

    TFileRecord* file = engine.AddFileItem(m_archiveFolderNode, name, m_first, m_last);
    file->KindFlags |= kfArchive;
    file->Attributes = uint8_t(tv.ExternalAttr & 0xFF);
    file->Size = int32_t(Saturated32(tv.UnpackedSize));
    file->Modified = DateTimeToDosDateTime(tv.DateTime);
    file->CreatedOrCrc = tv.CRC;
    file->AccessedOrPackedSize = Saturated32(tv.PackedSize);
    if (!tv.FileComment.empty()) {
        bool cp437 = false;
        QString text = NormalizeLines(QString::fromStdString(DecodedText(tv.FileComment, &cp437)));
        if (cp437) text = ReplaceBoxChars(text);
        TScanEngine::SetItemDescription(file, text.toStdString());
    }
    if (engine.CopyDescriptions) engine.CopyOldDescription(file);
}

void TArchiveScan::NewArchiveFolder(TZipTV& tv) {
    TScanEngine& engine = *m_engine;
    (void)tv;
    TTreeNode* parent = m_visit->Node;
    // The first folder stands for the archive file itself, even when its
    // first member is reported from a later volume it continues in.
    std::string file = m_path;
    if (m_memberCount > 0 && m_folder) {
        // A cabinet set going on in its next file.
        m_previousVolumeNode = m_archiveFolderNode;
        m_previousNames.clear();
        for (TFileRecord* f = m_folder->Next; f; f = f->Next)
            m_previousNames.insert(std::string(f->Name()));
        TDirEntry next;
        if (!ReadEntry(m_currentFile, next)) next.Name = CatalogName(FileNameOf(m_currentFile));
        if (engine.RecasesNames()) next.Name = FixedCase(next.Name);
        m_searchRec = next;
        SetScanDirText(std::string_view(MediaPathText(m_currentFile)));
        parent = m_archiveFolderNode->Parent();
        file = m_currentFile;
    }
    TFolderRecord* folder = nullptr;
    TTreeNode* node = engine.AddFolderItem(m_searchRec.Name, parent, folder);
    m_made.push_back({node, file, m_searchRec.Size});
    m_visit->MemberNames.insert(file);
    m_archiveFolderNode = node;
    m_folder = folder;
    folder->KindFlags |= kfArchive;
    folder->Attributes = m_searchRec.Attributes;
    folder->Size = ScaledSize(m_searchRec.Size);
    folder->Created = m_time.Convert(m_searchRec.Created);
    folder->Modified = m_time.Convert(m_searchRec.Modified);
    folder->Accessed = m_time.Convert(m_searchRec.Accessed);
    hooks::SetNodeIcons(node); // the archive images
    m_first = m_last = folder;
    if (engine.CopyDescriptions) engine.CopyOldDescription(folder);
}

void TArchiveScan::RecordFolderCounters() {
    TDiskRecord* disk = m_engine->ScannedDisk();
    const uint64_t clusterBytes = uint64_t(disk->BytesPerSector) * disk->SectorsPerCluster;
    // Every file of a cabinet set is a file of the disk with its own size.
    for (const TMade& made : m_made) {
        CountUp(disk->TotalFiles, 1);
        m_visit->Clusters += ClustersOf(made.Size, clusterBytes);
        TTreeNode* parent = made.Node->Parent();
        if (parent && parent->Data && ItemKind(parent->Data->KindFlags) == ikFolder) {
            auto* folder = static_cast<TFolderRecord*>(parent->Data);
            folder->Size =
                SaturatingAdd(folder->Size, static_cast<TFolderRecord*>(made.Node->Data)->Size);
        }
    }
    CountUp(disk->ArchiveFiles, m_memberCount);
}

void TArchiveScan::ReadDescriptionSources(int type, const std::string& path) {
    TScanEngine& engine = *m_engine;
    const TScanOptions& options = engine.Options;
    // The folder of the archive file itself: the first of a volume set,
    // whose root holds the set's description files.
    TFolderRecord* folder = m_folder;
    TTreeNode* folderNode = folder ? m_archiveFolderNode : nullptr;
    if (folder && !m_made.empty()) {
        folderNode = m_made.front().Node;
        folder = static_cast<TFolderRecord*>(folderNode->Data);
    }
    bool dizGiven = false;
    std::unique_ptr<TPrivateTempDir> temp;
    // A member is read only as far as the same file on the medium would be,
    // and never written out: a member that inflates to gigabytes costs the
    // scan no more than those bytes.
    QByteArray bytes;
    auto extract = [&](const std::string& member, int64_t limit) {
        if (!temp) temp = std::make_unique<TPrivateTempDir>();
        std::string head;
        if (!temp->IsValid() ||
            !ExtractArchiveMember(type, path, member, limit, temp->Path(), head))
            return false;
        bytes = QByteArray(head.data(), qsizetype(head.size()));
        return true;
    };
    // One byte past the limit of a list file tells the reader that it was cut.
    const int64_t listLimit = kMaxDescListFileBytes + 1;
    for (int position = 0; position < int(options.ImportDescList.size()); ++position) {
        try {
            switch (options.GetDescSourceAt(position)) {
            case 0:
                if (options.ImportDizCheck && !m_dizMember.empty()) {
                    if (extract(m_dizMember, kMaxFileIdDizBytes)) {
                        const std::string text = TScanEngine::FileIdDizText(bytes);
                        if (options.ArchiveDescOnly || !folder) {
                            engine.PendingDescription = text;
                        } else {
                            TScanEngine::SetItemDescription(folder, text);
                            dizGiven = !text.empty();
                        }
                    }
                    m_visit->ChildDescribedByDiz = true;
                }
                break;
            case 1:
                if (options.ImportBBSCheck && !m_bbsMember.empty() && folder &&
                    extract(m_bbsMember, listLimit))
                    engine.ReadFilesBbsData(folderNode, bytes);
                break;
            case 2:
                if (options.Import4DOSCheck && !m_ionMember.empty() && folder &&
                    extract(m_ionMember, listLimit))
                    engine.ReadDescriptIonData(folderNode, bytes, false);
                break;
            case 3:
                if (options.ImportCommentCheck && !ArchiveComment.empty() && folder) {
                    ApplyArchiveComment(folder, m_visit->ChildDescribedByDiz && !dizGiven);
                    m_visit->ChildDescribedByDiz = true;
                }
                break;
            default:
                break;
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // A description that cannot be read ends this step quietly.
            break;
        }
        if (engine.ScanCancelled) break;
    }
    ArchiveComment.clear();
}

bool TArchiveScan::ExtractArchiveMember(int type, const std::string& path,
                                        const std::string& member, int64_t limit,
                                        const std::string& folder, std::string& bytes) {
    // The member by its path: a member of the same name in a sub-folder of
    // the archive, even one stored before it, is not taken.
    const bool wasQuiet = ExtractQuiet;
    ExtractQuiet = true;
    bool ok = false;
    try {
        ok = ReadArchiveMemberHead(type, path, member, limit, folder, bytes);
    } catch (...) {
        ok = false;
    }
    ExtractQuiet = wasQuiet;
    if (ExtractError == ExtractErrorCancelled) m_engine->ScanCancelled = 1;
    return ok;
}

void TArchiveScan::ApplyArchiveComment(TItemHeader* record, bool override) {
    char*& field = ItemKind(record->KindFlags) == ikFile
                       ? static_cast<TFileRecord*>(record)->Description
                       : static_cast<TFolderRecord*>(record)->Description;
    if (!field || override) {
        QString text = QString::fromStdString(ArchiveComment);
        if (m_commentCp437) text = ReplaceBoxChars(text);
        SetRecordText(field, text.toStdString());
    }
    ArchiveComment.clear();
}
