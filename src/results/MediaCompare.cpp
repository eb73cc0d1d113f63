#include "results/MediaCompare.h"

#include "core/CatalogReader.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "platform/DirScan.h"
#include "platform/MediaNames.h"
#include "scanner/FoldedNames.h"
#include "scanner/LocalDosTime.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>

struct TMediaCompare::TTimeConverter {
    TLocalDosTime Time;
};

namespace {

// Events are let through at most this often during the walk: often enough
// for Cancel and the counters, rarely enough to cost nothing.
constexpr int64_t EventIntervalMs = 25;
constexpr unsigned PollStride = 64;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The size as a file record keeps it: 4 GiB and more saturate.
uint32_t StoredSize(uint64_t size) {
    return size >= 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
}

// Bytes x 10000, as folder sizes are kept.
int64_t ScaledSize(uint64_t size) {
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) / 10000;
    return size >= limit ? std::numeric_limits<int64_t>::max() : int64_t(size) * 10000;
}

bool IsArchiveFolder(const TItemHeader* item) {
    return ItemKind(item->KindFlags) == ikFolder && (item->KindFlags & kfArchive);
}

// The node of the folder a bucket record lies in.
const TTreeNode* OwnerNode(const TItemHeader* item) {
    const TTreeNode* owner = item->Node;
    if (ItemKind(item->KindFlags) != ikFile && owner) owner = owner->Parent();
    return owner;
}

// The catalogued folder of a real sub-folder by name: the same name, else,
// where the volume ignores case, the same name but for the case of its
// letters (archives are files, never folders).
TTreeNode* CatalogSubfolder(const TTreeNode* node, std::string_view name, bool ignoreCase) {
    if (!node) return nullptr;
    TTreeNode* folded = nullptr;
    for (TTreeNode* child : node->Children()) {
        if (!child->Data || ItemKind(child->Data->KindFlags) != ikFolder ||
            (child->Data->KindFlags & kfArchive))
            continue;
        if (child->Text() == name) return child;
        if (ignoreCase && !folded && scan::EqualsFolded(child->Text(), name)) folded = child;
    }
    return folded;
}

// The catalogued folders of a folder's real sub-folders, in their order.
// Where case tells names apart, each takes the folder of exactly its name
// first; then those left over take the folders left over of the same name
// but for case, as a folder renamed only in case is still that folder.
std::vector<TTreeNode*> CatalogSubfolders(const TTreeNode* node,
                                          const std::vector<TDirEntry>& folders, bool ignoreCase) {
    std::vector<TTreeNode*> out(folders.size(), nullptr);
    if (!node) return out;
    bool leftOver = false;
    for (size_t i = 0; i < folders.size(); ++i) {
        out[i] = CatalogSubfolder(node, folders[i].Name, ignoreCase);
        leftOver = leftOver || !out[i];
    }
    if (ignoreCase || !leftOver) return out;
    for (size_t i = 0; i < folders.size(); ++i) {
        if (out[i]) continue;
        for (TTreeNode* child : node->Children()) {
            if (!child->Data || ItemKind(child->Data->KindFlags) != ikFolder ||
                (child->Data->KindFlags & kfArchive) ||
                !scan::EqualsFolded(child->Text(), folders[i].Name))
                continue;
            if (std::find(out.begin(), out.end(), child) != out.end()) continue;
            out[i] = child;
            break;
        }
    }
    return out;
}

// What decides whether a record is found by a real file of its name: the
// fields the check compares (the others 0), and whether the record is an
// archive, which keeps its size scaled by 10000 and not saturated.
struct TMatchKey {
    uint8_t Archive = 0;
    int64_t Size = 0;
    uint32_t Time = 0;
    uint8_t Attributes = 0;
    auto operator<=>(const TMatchKey&) const = default;
};

// The key of a record as the check compares it.
TMatchKey RecordKey(const TMediaCompare& check, const TItemHeader* record) {
    TMatchKey key;
    if (ItemKind(record->KindFlags) == ikFile) {
        const auto* file = static_cast<const TFileRecord*>(record);
        if (check.SameSize) key.Size = int64_t(file->FileSize());
        if (check.SameDate) key.Time = file->Modified;
        if (check.SameAttr) key.Attributes = file->Attributes;
    } else {
        const auto* folder = static_cast<const TFolderRecord*>(record);
        key.Archive = 1;
        if (check.SameSize) key.Size = folder->Size;
        if (check.SameDate) key.Time = folder->Modified;
        if (check.SameAttr) key.Attributes = folder->Attributes;
    }
    return key;
}

// The bits of TBucketEntry::Group on the first entry of a name.
constexpr uint8_t GroupSorted = 1;
// Per kind of record (file 0, archive 1), two bits from this shift on: 0
// no real file of the name seen yet, 1 real files of one key seen, 2 of
// several keys.
int GroupShift(int archive) {
    return 1 + 2 * archive;
}

// The marks of TBucketEntry::Result with files: bit (1 << list) set by the
// real files of the record's very name, bit (1 << (list + FoldedMarks)) by
// those that no record names exactly. Each kind of file keeps its own, as
// each classifies the records by what it alone has marked.
constexpr int ExactMarks = 0;
constexpr int FoldedMarks = 3;
unsigned ListMarks(int list) {
    return (1u << (list + ExactMarks)) | (1u << (list + FoldedMarks));
}

} // namespace

int CompareBucketOf(std::string_view name) {
    const unsigned char c = scan::FoldedFirstByte(name);
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return 26;
    return 27;
}

std::string_view CompareNameOf(const TItemHeader* item) {
    if (ItemKind(item->KindFlags) == ikFile) return static_cast<const TFileRecord*>(item)->Name();
    return item->Node ? std::string_view(item->Node->Text()) : std::string_view();
}

bool CompareBucketItemsLess(const TItemHeader* a, const TItemHeader* b) {
    const int c = scan::CompareFolded(CompareNameOf(a), CompareNameOf(b));
    if (c != 0) return c < 0;
    return std::less<const TItemHeader*>()(a, b);
}

bool CompareMediaFileNamesLess(const TMediaFileRecord& a, const TMediaFileRecord& b) {
    return scan::CompareFolded(a.Name, b.Name) < 0;
}

TMediaCompare::TMediaCompare() : m_time(std::make_unique<TTimeConverter>()) {}
TMediaCompare::~TMediaCompare() = default;

void TMediaCompare::Clear() {
    Tally.fill(0);
    NewFiles.clear();
    for (auto& list : Lists)
        list.clear();
    for (auto& bucket : m_buckets)
        bucket.clear();
    m_foundNames.clear();
    m_foldedGroups.clear();
    BucketCount = 0;
}

void TMediaCompare::Poll() {
    if (++m_pollCount % PollStride != 0) return;
    const int64_t now = NowMs();
    if (now - m_lastEvents < EventIntervalMs) return;
    m_lastEvents = now;
    if (ProcessEvents) ProcessEvents();
}

void TMediaCompare::CheckCancel() {
    if (Cancelled && Cancelled()) {
        Clear();
        throw ECompareCanceled();
    }
}

void TMediaCompare::AddToCompareBucket(TItemHeader* record, std::string_view name) {
    m_buckets[size_t(CompareBucketOf(name))].push_back({name, record, OwnerNode(record), 0, 0, 0});
}

// Reads one folder to its end: the files to handle now and the sub-folders
// to enter after the listing is closed. Every entry is taken, also those
// today's settings would have the scan leave out: the scan that made the
// catalog may have kept them, so they are matched to their records and
// only kept out of "New files" (LeftOut).
bool TMediaCompare::ReadWholeFolder(int fd, uint64_t rootDevice, std::vector<TDirEntry>& files,
                                    std::vector<TDirEntry>& folders, uint64_t* device) const {
    TDirReader reader;
    if (!reader.OpenHandle(fd, FatAttributes, rootDevice)) return false;
    if (device) *device = reader.Device();
    TDirEntry entry;
    while (reader.Next(entry)) {
        if (entry.Type == TEntryType::Folder) {
            // Another file system mounted inside is not part of this medium,
            // as the scan does not enter it.
            if (!entry.OtherDevice) folders.push_back(std::move(entry));
        } else {
            files.push_back(std::move(entry));
        }
        entry = TDirEntry();
    }
    return true;
}

void TMediaCompare::LoadDiskIntoBuckets(TTreeNode* node) {
    CheckCancel();
    TItemHeader* own = node->Data;
    const uint8_t kind = own ? ItemKind(own->KindFlags) : 0;
    if (kind == ikDisk || kind == ikFolder) {
        if (Mode == 1 && kind == ikDisk && SetStatus)
            SetStatus(QStringLiteral("Loading disk \"") + QString::fromStdString(node->Text()) +
                      u'"');
        if (IsArchiveFolder(own)) {
            // The archive stands as one file; its members are never compared.
            AddToCompareBucket(own, node->Text());
            BucketCount += static_cast<TFolderRecord*>(own)->FileCount + 1;
            if (Mode == 1 && AdvanceProgress)
                AdvanceProgress(static_cast<TFolderRecord*>(own)->FileCount + 1);
            return;
        }
        LoadFileList(node);
        int added = 0;
        for (TFileRecord* file = own->Next; file; file = file->Next) {
            if (file->KindFlags & kfArchive) continue;
            AddToCompareBucket(file, file->Name());
            ++added;
        }
        BucketCount += added;
        if (Mode == 1 && AdvanceProgress) AdvanceProgress(added);
        LoadSubfolders(node, false, true);
    }
    Poll();
    for (int i = 0; i < node->Count(); ++i)
        LoadDiskIntoBuckets(node->Item(i));
}

// The order of the check's buckets: by name with letters folded and, where
// case tells names apart, names equal but for case by their bytes, so that
// the records of one name are one run, and those equal to it but for case
// one run around it. Inline: the bucket sort and the searches call it once
// per comparison.
inline int TMediaCompare::CheckNameOrder(std::string_view a, std::string_view b) const {
    return IgnoreCase ? scan::CompareFolded(a, b) : scan::CompareFoldedThenBytes(a, b);
}

void TMediaCompare::SortBuckets(bool withProgress) {
    for (auto& bucket : m_buckets) {
        // By name, then by the folder it lies in: a real file is found by
        // one search for its name in its folder. Against the medium, names
        // equal but for case stay together by folder, and a real file
        // picks its own from that run (ScanMediaFolder).
        const bool check = Mode == 1;
        auto less = [this, check](const TBucketEntry& a, const TBucketEntry& b) {
            const int c =
                check ? CheckNameOrder(a.Name, b.Name) : scan::CompareFolded(a.Name, b.Name);
            if (c != 0) return c < 0;
            if (a.Owner != b.Owner) return std::less<const TTreeNode*>()(a.Owner, b.Owner);
            return std::less<const TItemHeader*>()(a.Record, b.Record);
        };
        std::sort(bucket.begin(), bucket.end(), less);
        if (withProgress && AdvanceProgress) AdvanceProgress(double(bucket.size()));
        Poll();
        if (withProgress) CheckCancel();
    }
}

// The lists of a check in the order of CompareBucketItems: the names that
// real files found, by name, and the records of each name by address.
// Each name is compared only with other names, not once per record; names
// that differ only in case are one name in that order.
void TMediaCompare::SortLists() {
    std::stable_sort(NewFiles.begin(), NewFiles.end(), CompareMediaFileNamesLess);
    std::sort(m_foundNames.begin(), m_foundNames.end(), [](const auto& a, const auto& b) {
        return scan::CompareFolded(a.first->Name, b.first->Name) < 0;
    });
    for (int list : {clSame, clChanged}) {
        auto& out = Lists[size_t(list)];
        out.clear();
        out.reserve(size_t(Tally[list]));
        const unsigned marks = ListMarks(list);
        for (size_t group = 0; group < m_foundNames.size();) {
            const size_t from = out.size();
            const std::string_view name = m_foundNames[group].first->Name;
            do {
                const auto& [first, end] = m_foundNames[group];
                for (const TBucketEntry* e = first; e != end; ++e)
                    if (e->Result & marks) out.push_back(e->Record);
            } while (++group < m_foundNames.size() &&
                     scan::EqualsFolded(m_foundNames[group].first->Name, name));
            std::sort(out.begin() + std::ptrdiff_t(from), out.end(),
                      std::less<const TItemHeader*>());
        }
    }
    m_foundNames.clear();
}

void TMediaCompare::CompareToMedia(TTreeNode* node, const std::string& realFolder) {
    Mode = 0;
    Phase = 0;
    Clear();
    m_lastEvents = NowMs();
    if (SetStatus) SetStatus(QStringLiteral("Loading catalog data, please wait..."));
    LoadDiskIntoBuckets(node);
    SortBuckets(false);
    CheckCancel();

    if (SetStatus) SetStatus(QStringLiteral("Comparing to media, please wait..."));
    Phase = 1;
    std::string catalogPath = GetItemPath(node, true, false);
    if (catalogPath == "/") catalogPath.clear();
    const int fd = OpenFolderAt(AT_FDCWD, MediaPathBytes(realFolder.empty() ? "/" : realFolder));
    if (fd >= 0) {
        ScanMediaFolder(fd, node, catalogPath, 0, false);
        ::close(fd);
    }
    CheckCancel();

    // What no real file claimed is gone from the medium. The buckets are in
    // name order, so the lists come out sorted.
    Phase = 2;
    if (SetStatus) SetStatus(QStringLiteral("Sorting lists, please wait..."));
    Lists[clSame].reserve(size_t(Tally[clSame]));
    Lists[clChanged].reserve(size_t(Tally[clChanged]));
    for (const auto& bucket : m_buckets)
        for (const TBucketEntry& entry : bucket)
            Lists[entry.Result == 0 ? size_t(clDeleted) : size_t(entry.Result)].push_back(
                entry.Record);
    Tally[clDeleted] = int(Lists[clDeleted].size());
    std::stable_sort(NewFiles.begin(), NewFiles.end(), CompareMediaFileNamesLess);
    for (auto& bucket : m_buckets)
        bucket.clear();
}

void TMediaCompare::ScanMediaFolder(int folderFd, const TTreeNode* folderNode,
                                    std::string& catalogPath, uint64_t rootDevice, bool leftOut) {
    std::vector<TDirEntry> files, folders;
    uint64_t device = 0;
    if (!ReadWholeFolder(folderFd, rootDevice, files, folders, &device)) return;
    if (rootDevice == 0) rootDevice = device;
    const std::string folderPath = catalogPath.empty() ? std::string("/") : catalogPath;

    // The first unclaimed record in this very folder whose name is the
    // file's: its very name, or, with exact false, the same but for case.
    auto findRecord = [this, folderNode](const TDirEntry& entry, bool exact) -> TBucketEntry* {
        if (!folderNode) return nullptr;
        auto& bucket = m_buckets[size_t(CompareBucketOf(entry.Name))];
        auto it = std::lower_bound(bucket.begin(), bucket.end(), entry.Name,
                                   [folderNode](const TBucketEntry& e, const std::string& name) {
                                       const int c = scan::CompareFolded(e.Name, name);
                                       if (c != 0) return c < 0;
                                       return std::less<const TTreeNode*>()(e.Owner, folderNode);
                                   });
        for (; it != bucket.end() && it->Owner == folderNode &&
               scan::EqualsFolded(it->Name, entry.Name);
             ++it)
            if (it->Result == 0 && (!exact || it->Name == entry.Name)) return &*it;
        return nullptr;
    };
    auto classify = [this](TBucketEntry& taken, const TDirEntry& entry, uint32_t time) {
        bool same;
        if (ItemKind(taken.Record->KindFlags) == ikFile) {
            const auto* file = static_cast<const TFileRecord*>(taken.Record);
            // A file of 4 GiB or more is kept saturated: it compares by that.
            same = file->FileSize() == StoredSize(entry.Size) && file->Modified == time;
        } else {
            const auto* folder = static_cast<const TFolderRecord*>(taken.Record);
            same = folder->Size == ScaledSize(entry.Size) && folder->Modified == time;
        }
        taken.Result = same ? clSame : clChanged;
        ++Tally[taken.Result];
    };
    // A file that no record claims is new, unless today's settings would
    // have the scan leave it out.
    auto unclaimed = [&](const TDirEntry& entry, uint32_t time) {
        if (leftOut || Skips.Skips(entry)) return;
        NewFiles.push_back({entry.Attributes, time, entry.Size, -1, entry.Name, folderPath});
        ++Tally[clNew];
    };

    // Where case tells names apart, every file takes the record of exactly
    // its name first; the files left over then take the records left over
    // of the same name but for case, so that a pair of names apart by case
    // each finds its own record and a file renamed only in case its old
    // one. Where case is ignored, any record of the name will do.
    std::vector<std::pair<const TDirEntry*, uint32_t>> leftOver;
    for (const TDirEntry& entry : files) {
        Poll();
        CheckCancel();
        const uint32_t time = m_time->Time.Convert(entry.Modified);
        if (TBucketEntry* taken = findRecord(entry, !IgnoreCase))
            classify(*taken, entry, time);
        else if (IgnoreCase)
            unclaimed(entry, time);
        else
            leftOver.emplace_back(&entry, time);
    }
    for (const auto& [entry, time] : leftOver) {
        CheckCancel();
        if (TBucketEntry* taken = findRecord(*entry, false))
            classify(*taken, *entry, time);
        else
            unclaimed(*entry, time);
    }
    leftOver.clear();
    files.clear();
    files.shrink_to_fit();

    const std::vector<TTreeNode*> subNodes = CatalogSubfolders(folderNode, folders, IgnoreCase);
    for (size_t i = 0; i < folders.size(); ++i) {
        CheckCancel();
        const TDirEntry& sub = folders[i];
        const bool subLeftOut = leftOut || Skips.Skips(sub);
        // A folder the settings leave out that the catalog does not hold
        // has nothing to match and nothing new.
        if (subLeftOut && !subNodes[i]) continue;
        const int fd = OpenFolderAt(folderFd, sub);
        if (fd < 0) continue;
        const size_t length = catalogPath.size();
        catalogPath += '/';
        catalogPath += sub.Name;
        ScanMediaFolder(fd, subNodes[i], catalogPath, rootDevice, subLeftOut);
        catalogPath.resize(length);
        ::close(fd);
    }
}

void TMediaCompare::CompareFilesToCatalog(const std::vector<TTreeNode*>& nodes,
                                          const std::string& realFolder) {
    Mode = 1;
    Phase = 0;
    Clear();
    m_lastEvents = NowMs();
    for (TTreeNode* node : nodes)
        LoadDiskIntoBuckets(node);
    CheckCancel();
    if (SetStatus) SetStatus(QStringLiteral("Sorting files, please wait..."));
    SortBuckets(true);

    if (SetStatus) SetStatus(QStringLiteral("Searching for files, please wait..."));
    Phase = 1;
    const int fd = OpenFolderAt(AT_FDCWD, MediaPathBytes(realFolder.empty() ? "/" : realFolder));
    if (fd >= 0) {
        std::string relativePath;
        ScanFilesToCatalog(fd, relativePath, 0, false);
        ::close(fd);
    }
    CheckCancel();
    if (SetStatus) SetStatus(QStringLiteral("Sorting lists, please wait..."));
    SortLists();
    m_foldedGroups.clear();
    for (auto& bucket : m_buckets)
        bucket.clear();
}

void TMediaCompare::ScanFilesToCatalog(int folderFd, std::string& relativePath, uint64_t rootDevice,
                                       bool leftOut) {
    std::vector<TDirEntry> files, folders;
    uint64_t device = 0;
    if (!ReadWholeFolder(folderFd, rootDevice, files, folders, &device)) return;
    if (rootDevice == 0) rootDevice = device;
    for (const TDirEntry& entry : files) {
        Poll();
        CheckCancel();
        const uint32_t time = m_time->Time.Convert(entry.Modified);
        auto& bucket = m_buckets[size_t(CompareBucketOf(entry.Name))];
        auto byName = [this](const TBucketEntry& e, const std::string& name) {
            return CheckNameOrder(e.Name, name) < 0;
        };
        auto it = std::lower_bound(bucket.begin(), bucket.end(), entry.Name, byName);
        if (it != bucket.end() && CheckNameOrder(it->Name, entry.Name) == 0) {
            auto end = std::upper_bound(it, bucket.end(), entry.Name,
                                        [this](const std::string& name, const TBucketEntry& e) {
                                            return CheckNameOrder(name, e.Name) < 0;
                                        });
            ClassifyFoundFile(&*it, &*it + (end - it), entry, time);
            continue;
        }
        if (!IgnoreCase) {
            // No record of this very name: those equal to it but for case,
            // as a scan that re-cased names may have recorded it.
            auto from = std::lower_bound(bucket.begin(), bucket.end(), entry.Name,
                                         [](const TBucketEntry& e, const std::string& name) {
                                             return scan::CompareFolded(e.Name, name) < 0;
                                         });
            auto to = std::upper_bound(from, bucket.end(), entry.Name,
                                       [](const std::string& name, const TBucketEntry& e) {
                                           return scan::CompareFolded(name, e.Name) < 0;
                                       });
            if (from != to) {
                ClassifyFoldedName(&*from, &*from + (to - from), entry, time);
                continue;
            }
        }
        // Not in the catalog: new, unless today's settings would have the
        // scan leave it out.
        if (!leftOut && !Skips.Skips(entry))
            NewFiles.push_back({entry.Attributes, time, entry.Size, -1, entry.Name, relativePath});
    }
    files.clear();
    files.shrink_to_fit();
    if (!IncludeSubfolders) return;
    for (const TDirEntry& sub : folders) {
        CheckCancel();
        const int fd = OpenFolderAt(folderFd, sub);
        if (fd < 0) continue;
        const size_t length = relativePath.size();
        relativePath += '/';
        relativePath += sub.Name;
        // What the settings leave out may still be catalogued somewhere.
        ScanFilesToCatalog(fd, relativePath, rootDevice, leftOut || Skips.Skips(sub));
        relativePath.resize(length);
        ::close(fd);
    }
}

void TMediaCompare::AddFound(TBucketEntry& entry, int list, int marks) {
    const uint8_t bit = uint8_t(1u << (list + marks));
    if (entry.Result & bit) return;
    if (!(entry.Result & ListMarks(list))) ++Tally[list];
    entry.Result |= bit;
}

// Sorts the records of one name by their key, once, where they lie: those
// that match a real file are then one run found by a binary search.
void TMediaCompare::SortByKey(TBucketEntry* first, TBucketEntry* end) {
    if (first->Group & GroupSorted) return;
    // Keys are taken once per record, not once per comparison.
    std::vector<std::pair<TMatchKey, TBucketEntry>> keyed;
    keyed.reserve(size_t(end - first));
    for (TBucketEntry* e = first; e != end; ++e)
        keyed.emplace_back(RecordKey(*this, e->Record), *e);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return std::less<const TItemHeader*>()(a.second.Record, b.second.Record);
    });
    for (size_t k = 0; k < keyed.size(); ++k)
        first[k] = keyed[k].second;
    first->Group = GroupSorted;
    m_foundNames.emplace_back(first, end);
}

// The records of one name, [first, end) sorted by key, against one real
// file of that name; group keeps how far they are classified and marks
// says whose marks are read and set. A record lands in "Found" when some
// real file of its name matches it and in "Found, but changed" when some
// real file of its name does not, each at most once. Those that match a
// file are one run found by a binary search. A record fails to match some
// real file unless every real file seen has its key: after the first file
// all records but its run are changed; once a file of another key comes,
// all of them are. So each record is visited a bounded number of times,
// however many real files share its name.
template <class It>
void TMediaCompare::MarkFoundRecords(It first, It end, uint8_t& group, int marks,
                                     const TDirEntry& entry, uint32_t time) {
    const unsigned same = 1u << (clSame + marks), changed = 1u << (clChanged + marks);
    auto keyLess = [this](const auto& e, const TMatchKey& k) {
        return RecordKey(*this, At(e).Record) < k;
    };
    auto lessKey = [this](const TMatchKey& k, const auto& e) {
        return k < RecordKey(*this, At(e).Record);
    };
    auto isFile = [](const auto& e) { return ItemKind(At(e).Record->KindFlags) == ikFile; };
    It archives = std::partition_point(first, end, isFile);
    for (int archive = 0; archive < 2; ++archive) {
        It kindBegin = archive ? archives : first;
        It kindEnd = archive ? end : archives;
        if (kindBegin == kindEnd) continue;
        // The file's key as records of this kind keep it: a file record
        // saturates at 4 GiB, an archive keeps its size scaled.
        TMatchKey key;
        key.Archive = uint8_t(archive);
        if (SameSize) key.Size = archive ? ScaledSize(entry.Size) : int64_t(StoredSize(entry.Size));
        if (SameDate) key.Time = time;
        if (SameAttr) key.Attributes = entry.Attributes;
        It runBegin = std::lower_bound(kindBegin, kindEnd, key, keyLess);
        It runEnd = std::upper_bound(runBegin, kindEnd, key, lessKey);
        if (runBegin != runEnd && !(At(*runBegin).Result & same))
            for (It e = runBegin; e != runEnd; ++e)
                AddFound(At(*e), clSame, marks);
        const int shift = GroupShift(archive);
        int state = (group >> shift) & 3;
        if (state == 0) {
            for (It e = kindBegin; e != kindEnd; ++e)
                if (e < runBegin || e >= runEnd) AddFound(At(*e), clChanged, marks);
            state = 1;
        } else if (state == 1 && (runBegin == runEnd || (At(*runBegin).Result & changed))) {
            // Only the first key's run is not changed yet: this file's key
            // is another one.
            for (It e = kindBegin; e != kindEnd; ++e)
                AddFound(At(*e), clChanged, marks);
            state = 2;
        }
        group = uint8_t((group & ~(3u << shift)) | (unsigned(state) << shift));
    }
}

// The records of one name, [first, end), against one real file of that
// name.
void TMediaCompare::ClassifyFoundFile(TBucketEntry* first, TBucketEntry* end,
                                      const TDirEntry& entry, uint32_t time) {
    SortByKey(first, end);
    MarkFoundRecords(first, end, first->Group, ExactMarks, entry, time);
}

// The records of names equal but for case, [first, end), against a real
// file that no record names exactly. Each name's records are sorted where
// they lie first, so that they stay there; then all of them by key once,
// as pointers, so that such a file costs a binary search like any other.
void TMediaCompare::ClassifyFoldedName(TBucketEntry* first, TBucketEntry* end,
                                       const TDirEntry& entry, uint32_t time) {
    if (first->Folded == 0) {
        for (TBucketEntry* name = first; name != end;) {
            TBucketEntry* next = name + 1;
            while (next != end && next->Name == name->Name)
                ++next;
            SortByKey(name, next);
            name = next;
        }
        std::vector<std::pair<TMatchKey, TBucketEntry*>> keyed;
        keyed.reserve(size_t(end - first));
        for (TBucketEntry* e = first; e != end; ++e)
            keyed.emplace_back(RecordKey(*this, e->Record), e);
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return std::less<const TItemHeader*>()(a.second->Record, b.second->Record);
        });
        TFoldedGroup group;
        group.ByKey.reserve(keyed.size());
        for (const auto& k : keyed)
            group.ByKey.push_back(k.second);
        m_foldedGroups.push_back(std::move(group));
        first->Folded = uint32_t(m_foldedGroups.size());
    }
    TFoldedGroup& group = m_foldedGroups[first->Folded - 1];
    MarkFoundRecords(group.ByKey.data(), group.ByKey.data() + group.ByKey.size(), group.Group,
                     FoldedMarks, entry, time);
}
