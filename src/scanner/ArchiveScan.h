// Archive members in the scan: every file whose extension names an archive
// kind the user switched on is listed with the archive lister and recorded
// as an archive folder (flag 0x10) holding one file record per member, with
// the descriptions found inside the archive (FILE_ID.DIZ, FILES.BBS,
// DESCRIPT.ION, the archive comment). When a disk is updated with the quick
// archive scan on, an archive whose size and date did not change is not
// opened: its folder is moved over from the old disk.
//
// It fills the scan engine's ScanArchive hook (ScanHooks.h). An archive that
// cannot be listed is recorded as a plain file and noted; the scan goes on.
#pragma once

#include "platform/DirScan.h"
#include "scanner/LocalDosTime.h"
#include "scanner/ScanHooks.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class TZipTV;
class TScanEngine;
struct TFolderRecord;
struct TItemHeader;

class TArchiveScan {
public:
    TArchiveScan();
    ~TArchiveScan();
    TArchiveScan(const TArchiveScan&) = delete;
    TArchiveScan& operator=(const TArchiveScan&) = delete;

    // The hook: true when the archive at path was recorded as a folder (or
    // belongs to a cabinet set recorded already), false to record it as a
    // plain file.
    bool ScanArchive(TScanEngine& engine, TFolderVisit& visit, const std::string& path,
                     const TDirEntry& entry);

    // Archives the lister opened so far (an update of an unchanged disk with
    // the quick scan on opens none).
    int ArchivesListed = 0;

    // The comment of the archive being listed (when it is to be read).
    std::string ArchiveComment;

private:
    bool ReuseOldArchive(const std::string& path, const TDirEntry& entry);
    void ZipViewRead(TZipTV& tv);
    void NewArchiveFolder(TZipTV& tv);
    void RecordFolderCounters();
    void ReadDescriptionSources(int type, const std::string& path);
    bool ExtractArchiveMember(int type, const std::string& path, const std::string& member,
                              int64_t limit, const std::string& folder, std::string& bytes);
    void ApplyArchiveComment(TItemHeader* record, bool override);

    std::unique_ptr<TZipTV> m_lister;
    TLocalDosTime m_time;
    TTreeNode* m_timeDisk = nullptr; // the disk m_time was set up for

    // The archive being listed.
    TScanEngine* m_engine = nullptr;
    TFolderVisit* m_visit = nullptr;
    std::string m_path;
    std::string m_folderPrefix; // the archive's folder, "\" separators, for absolute names
    TDirEntry m_searchRec;      // the archive file of the current archive folder
    TTreeNode* m_archiveFolderNode = nullptr;
    TTreeNode* m_previousVolumeNode = nullptr;
    std::unordered_set<std::string> m_previousNames; // member names of that folder
    TFolderRecord* m_folder = nullptr;
    TItemHeader* m_first = nullptr;
    TItemHeader* m_last = nullptr;
    int m_memberCount = 0;
    bool m_listingFailed = false;
    int m_damage = 0;            // the first notice of damage the lister gave, 0 when none
    std::string m_damagedMember; // the member that notice passed over, if any
    bool m_commentCp437 = false;
    // Folders made for this archive (several for a cabinet set) with their
    // files' sizes.
    struct TMade {
        TTreeNode* Node;
        std::string Path;
        uint64_t Size;
    };
    std::vector<TMade> m_made;
    std::string m_currentFile; // full path of the file the lister reads
    bool m_skipCurrentFile = false;
    // Members "File_id.diz", "Files.bbs", "Descript.ion" by their stored names.
    std::string m_dizMember, m_bbsMember, m_ionMember;
};

// The archive scan of the running program.
TArchiveScan& ArchiveScanner();
// Fills the scan engine's ScanArchive hook with ArchiveScanner().
void InstallArchiveScan();
