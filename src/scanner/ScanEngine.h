// The scan engine: turns one drive, or one folder of it catalogued as a
// virtual disk, into a disk record with its folders and files below a
// catalog node. It holds the scan state of the Add Disk dialog as a plain
// object that the dialog owns; the tool and the tests drive it directly.
//
// The walk reads one folder at a time (one statx per entry, no link
// followed, no step into another mounted file system) and descends only
// after the folder's listing is closed. It keeps its own stack and opens
// each folder through its parent's handle, so neither the depth of a tree
// nor the length of its paths limits it; folders deeper than the catalog's
// 255 levels are left out and counted, and folders or files that cannot be
// read are counted without failing the scan (ScanNotes). When a disk is updated, the new disk
// replaces the old one only after the whole scan succeeded; a failure or Cancel removes what was
// built and leaves the old disk, and the catalog, as they were.
#pragma once

#include "scanner/LocalDosTime.h"
#include "scanner/ScanOptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDescTextFile;
class TTreeNode;
struct TItemHeader;
struct TFileRecord;
struct TFolderRecord;
struct TDiskRecord;

class TScanEngine {
public:
    TScanEngine();
    ~TScanEngine();
    TScanEngine(const TScanEngine&) = delete;
    TScanEngine& operator=(const TScanEngine&) = delete;

    // ---- What the dialog sets before a scan
    TScanOptions Options;
    std::string DiskName;             // empty: "Disk " and the drive's mount point
    TTreeNode* CatalogNode = nullptr; // the catalog chosen in the dialog
    TTreeNode* UpdateNode = nullptr;  // the disk to replace; nil adds a new disk
    uint8_t ChangeSerial = 0;         // 1: write a new volume serial first
    TDiskRecord* NewDiskInfo;         // owned; volume data of the drive

    // ---- Scan state
    uint8_t ScanCancelled = 0;
    uint8_t ScanCompleted = 0;
    TTreeNode* CurrentDiskNode = nullptr;
    uint8_t CopyDescriptions = 0;
    uint8_t ReadArchiveComment = 0;
    std::string PendingDescription;
    // Carry-over set, sorted by name (case folded), with the index of the
    // first entry at or above each letter A..Z (-1 when none).
    std::vector<TItemHeader*> OldDescriptions;
    std::array<int, 26> FirstIndex{};
    // Archive folders the quick archive scan moved from the old disk into
    // the new one: (old node, new node).
    std::vector<std::pair<TTreeNode*, TTreeNode*>> MovedArchiveNodes;

    // Scans the drive mounted at root, or with a virtual root (an absolute
    // folder path) that folder, into a new disk below CatalogNode. Returns
    // ScanCompleted.
    bool ScanDisk(const QString& root, const QString& virtualRoot);

    // ---- Pieces, also used by the archive scan
    // A new file record after last (first when first is nil); the owner
    // node's record counts it. The scan seeds first and last with the owner.
    TFileRecord* AddFileItem(TTreeNode* owner, std::string_view name, TItemHeader*& first,
                             TItemHeader*& last);
    // A new folder node as the last child of parent, with its record.
    TTreeNode* AddFolderItem(std::string_view name, TTreeNode* parent, TFolderRecord*& record);
    // Gives record a copy of text when text is not empty and the record has
    // no description yet.
    static void SetItemDescription(TItemHeader* record, std::string_view text);

    // Carry-over.
    void CollectOldDescriptions(TTreeNode* start);
    void SortOldDescriptions();
    void CopyOldDescription(TItemHeader* record);

    // Description files of one folder (folder: its path). The owner is the
    // disk or folder record whose list and sub-folders the file describes.
    // name: the file's name as found in the folder (its case may differ).
    std::string ReadFileIdDizFile(const std::string& folder, const std::string& name);
    void ReadDescriptIonFile(TTreeNode* ownerNode, const std::string& folder,
                             const std::string& name, bool override);
    void ReadFilesBbsFile(TTreeNode* ownerNode, const std::string& folder, const std::string& name,
                          bool override);
    // The same from the bytes of a description file taken out of an archive.
    static std::string FileIdDizText(QByteArray bytes);
    void ReadDescriptIonData(TTreeNode* ownerNode, const QByteArray& bytes, bool override);
    void ReadFilesBbsData(TTreeNode* ownerNode, const QByteArray& bytes);

    // Names written wholly in capitals are re-cased on this medium.
    bool RecasesNames() const { return m_recase; }
    // The disk being built; nil outside a scan.
    TDiskRecord* ScannedDisk() const { return m_disk; }

    // What the last scan could not catalogue: folders that could not be
    // read (they stay empty), files whose data could not be read (left
    // out), folders deeper than the catalog's 255 levels (left out with
    // everything below them). None of these fails the scan.
    uint32_t UnreadableFolders = 0;
    uint32_t UnreadableFiles = 0;
    uint32_t FoldersCutOff = 0;
    // Description files that could not be opened or read (their texts are
    // missing), and those read only as far as the scan uses them
    // (kMaxDescListFileBytes).
    uint32_t UnreadableDescFiles = 0;
    uint32_t DescFilesCut = 0;
    // One line per archive that could not be listed (recorded as a plain
    // file) or whose listing ended early on damage (recorded with the
    // members listed before it): "PATH: reason".
    std::vector<std::string> ArchiveNotices;
    // The counts above as sentences for the user ("3 folders could not be
    // read"), one per line, and with withArchives the archives that could
    // not be read whole, named; empty when everything was read.
    QStringList ScanNotes(bool withArchives = true) const;
    // Why the last scan stopped on an error: the path and the system's
    // reason; empty when it did not.
    std::string ScanError;

    // Progress as the bar sees it, and the exact count of clusters the
    // catalogued files take.
    double ProgressTotal = 0;
    double ProgressDone = 0;
    uint64_t ClustersUsed = 0;

private:
    struct TWalk;
    void ScanTree(TTreeNode* rootNode, TTreeNode* oldRoot, bool& describedByDiz,
                  const std::string& rootPath);
    void ReadFolder(TWalk& w, bool isRoot);
    void FinishFolder(TWalk& w, bool& describedByDiz);
    [[noreturn]] void ThrowFolderError(const std::string& path, int error);
    void PollCancel();
    void RecordFile(TTreeNode* node, TItemHeader*& first, TItemHeader*& last,
                    const struct TDirEntry& entry, std::string_view name, uint64_t& clusters);
    void ApplyDescriptionSources(TTreeNode* node, const std::string& path, bool& describedByDiz,
                                 bool& childDescribedByDiz, const std::string& dizText,
                                 const std::string& bbsName, const std::string& ionName);
    void RollBack(TTreeNode* newNode);
    void ReadDescriptIon(TTreeNode* ownerNode, TDescTextFile& in, bool override);
    void ReadFilesBbs(TTreeNode* ownerNode, TDescTextFile& in);
    void CountUnreadableDescFile(int error);
    void CountDescFileEnd(const TDescTextFile& file);

    TLocalDosTime m_time;
    TDiskRecord* m_disk = nullptr;
    uint64_t m_folderVisits = 0;
    uint64_t m_clusterBytes = 0;
    uint64_t m_rootDevice = 0;
    bool m_fatAttributes = false;
    bool m_recase = false;
};

// True for the file systems whose names ignore case: there names written
// wholly in capitals are re-cased.
bool FileSystemIgnoresCase(const QString& fsType);
// True for the file systems whose attribute byte is read (hidden, system,
// archive) rather than made from the name and the mode.
bool FileSystemKeepsFatAttributes(const QString& fsType);
