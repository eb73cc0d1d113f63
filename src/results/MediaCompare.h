// The comparison behind the compare window: the files of a catalogued disk
// or folder against the real folder tree (new, same, changed, deleted), and
// real files looked up by name in chosen catalogs and disks (new, found,
// found but changed). Headless; the window shows the lists.
//
// Catalog records are split into 28 buckets by the folded first letter of
// their name and each bucket is sorted once, so a real file costs one binary
// search in a small list. Names are ordered with ASCII letters folded, as
// the scan orders them. On a volume that ignores case (IgnoreCase) names
// equal but for case are one name. Where case tells names apart, a real
// file takes the record of exactly its name first; against the medium the
// files of a folder left over then take the records left over there that
// are equal to them but for case (a file renamed only in case), and
// checking files, a real file whose very name no record has finds the
// records equal to it but for case: a scan of a volume that ignores case
// may have re-cased them. Checking files puts each catalog record into
// each list at most once, however many real files share its name, so the
// cost follows the files checked and the records found, not their product.
// Both walks take every entry, and keep out of "New files" what the scan
// would leave out by today's settings (Skips).
#pragma once

#include "core/ItemRecords.h"
#include "scanner/ScanOptions.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TTreeNode;
struct TDirEntry;

// An entry of "New files": a real file that is not in the catalog.
struct TMediaFileRecord {
    uint32_t Attributes = 0;
    uint32_t Time = 0; // packed local DOS date-time
    uint64_t Size = 0; // the real size (not limited to 32 bits)
    int16_t IconIndex = -1;
    std::string Name;
    // Where it was found: the disk's folder ("/A/B") with the medium, the
    // folder below the checked one ("" or "/A") with files.
    std::string Folder;
};

// Thrown when the user cancels; what() is "Canceled".
struct ECompareCanceled : std::runtime_error {
    ECompareCanceled() : std::runtime_error("Canceled") {}
};

enum TCompareList : int { clNew = 0, clSame = 1, clChanged = 2, clDeleted = 3 };

// The bucket of a name: 0-25 for "A" to "Z", 26 ("[") for a digit, 27 ("\")
// for anything else.
int CompareBucketOf(std::string_view name);
// A catalog record's name: a file's Name, the node text of a folder or disk.
std::string_view CompareNameOf(const TItemHeader* item);
// Order of two catalog records by name, ties by address.
bool CompareBucketItemsLess(const TItemHeader* a, const TItemHeader* b);
// Order of two "New files" entries by name.
bool CompareMediaFileNamesLess(const TMediaFileRecord& a, const TMediaFileRecord& b);

class TMediaCompare {
public:
    TMediaCompare();
    ~TMediaCompare();

    // Set by the caller before a run.
    // Lets the user-interface thread work; called at a bounded rate.
    std::function<void()> ProcessEvents;
    // True once the user pressed Cancel.
    std::function<bool()> Cancelled;
    // The text of the wait window ("Loading disk ...").
    std::function<void(const QString&)> SetStatus;
    // Files mode: progress while loading and sorting (records handled).
    std::function<void(double)> AdvanceProgress;

    // Files mode: which fields must agree for "found"; walk subfolders.
    bool SameSize = true;
    bool SameDate = true;
    bool SameAttr = false;
    bool IncludeSubfolders = true;

    // The entries of the medium or folder that the scan would leave out by
    // the settings' skip options: never new, but matched to their records,
    // as the catalog may come from a scan that kept them. And whether the
    // medium's attribute byte is read as the scan reads it there.
    TScanSkips Skips;
    bool FatAttributes = false;
    // Whether the medium's file system ignores the case of names: there a
    // name differing only in case is the same file (and the scan may have
    // re-cased it); elsewhere a file takes the record of its very name
    // first, and only then one equal to it but for case.
    bool IgnoreCase = false;

    // 0 compare with the medium, 1 files with the catalog.
    int Mode = 0;
    // 1 comparing, 2 listing deleted entries (0 while loading).
    int Phase = 0;

    // List 0 (own records) and lists 1 to 3 (catalog records).
    std::vector<TMediaFileRecord> NewFiles;
    std::array<std::vector<TItemHeader*>, 4> Lists;
    // Entries found so far (for the counters while the walk runs).
    std::array<int, 4> Tally{};
    int Count(int list) const {
        return list == clNew ? int(NewFiles.size()) : int(Lists[size_t(list)].size());
    }

    // Compares node's files with the real folder tree at realFolder. Throws
    // ECompareCanceled when the user cancels (the lists are then cleared).
    void CompareToMedia(TTreeNode* node, const std::string& realFolder);

    // Looks up every file of realFolder in the given catalog and disk nodes
    // (a catalog node stands for all its disks). Throws ECompareCanceled on
    // Cancel while loading or sorting.
    void CompareFilesToCatalog(const std::vector<TTreeNode*>& nodes, const std::string& realFolder);

    // Records loaded into the buckets (an archive counts with its members).
    int BucketCount = 0;

private:
    struct TBucketEntry {
        std::string_view Name;
        TItemHeader* Record;
        const TTreeNode* Owner; // the folder or disk it lies in
        // With the medium: 0 unclaimed, else the list of the real file that
        // claimed it. With files: the marks of the lists it is in, set by
        // real files of its very name and by those equal to it but for
        // case, each kind apart (see ListMarks).
        uint8_t Result;
        // With files, on the first entry of each name: how far the records
        // of that name are sorted and classified (see MarkFoundRecords).
        uint8_t Group;
        // With files where case tells names apart, on the first entry of
        // names equal but for case: 1 + the index of their TFoldedGroup,
        // once a real file that no record names exactly found them; else 0.
        uint32_t Folded;
    };
    // The records of names equal but for case, by key, as the real files
    // that no record names exactly see them, and how far they are
    // classified; the records stay where they lie in their bucket.
    struct TFoldedGroup {
        std::vector<TBucketEntry*> ByKey;
        uint8_t Group = 0;
    };

    void Clear();
    void LoadDiskIntoBuckets(TTreeNode* node);
    void AddToCompareBucket(TItemHeader* record, std::string_view name);
    int CheckNameOrder(std::string_view a, std::string_view b) const;
    void SortBuckets(bool withProgress);
    void Poll();
    void CheckCancel();
    // leftOut: the folder lies in one that today's settings leave out.
    void ScanMediaFolder(int folderFd, const TTreeNode* folderNode, std::string& catalogPath,
                         uint64_t rootDevice, bool leftOut);
    void ScanFilesToCatalog(int folderFd, std::string& relativePath, uint64_t rootDevice,
                            bool leftOut);
    void SortByKey(TBucketEntry* first, TBucketEntry* end);
    void ClassifyFoundFile(TBucketEntry* first, TBucketEntry* end, const TDirEntry& entry,
                           uint32_t time);
    void ClassifyFoldedName(TBucketEntry* first, TBucketEntry* end, const TDirEntry& entry,
                            uint32_t time);
    template <class It>
    void MarkFoundRecords(It first, It end, uint8_t& group, int marks, const TDirEntry& entry,
                          uint32_t time);
    // The entry an iterator over a name's records gives: the records
    // where they lie, or pointers to them.
    static TBucketEntry& At(TBucketEntry& e) { return e; }
    static const TBucketEntry& At(const TBucketEntry& e) { return e; }
    static TBucketEntry& At(TBucketEntry* e) { return *e; }
    // Marks entry as in list (once for each kind of marks, the exact name's
    // or the folded name's); the lists are made from the marks.
    void AddFound(TBucketEntry& entry, int list, int marks);
    bool ReadWholeFolder(int fd, uint64_t rootDevice, std::vector<TDirEntry>& files,
                         std::vector<TDirEntry>& folders, uint64_t* device) const;
    void SortLists();

    std::array<std::vector<TBucketEntry>, 28> m_buckets;
    // With files: the records of each name some real file found, as
    // [first, end) of its bucket; their bits say which lists they are in.
    std::vector<std::pair<TBucketEntry*, TBucketEntry*>> m_foundNames;
    std::vector<TFoldedGroup> m_foldedGroups;
    struct TTimeConverter;
    std::unique_ptr<TTimeConverter> m_time;
    int64_t m_lastEvents = 0;
    unsigned m_pollCount = 0;
};
