// The options one disk scan reads: the Add Disk dialog's check boxes (copied
// from the settings when the dialog is shown) and the settings the scan
// reads from the settings store directly. The dialog owns one of these; the
// catscan tool and the tests fill it themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct TDirEntry;
struct TSettings;

// What the scan leaves out of a medium, as the settings choose. The
// comparison with a medium and the check of files against catalogs leave
// out the same entries, so that what the scan was told to skip never shows
// as new.
struct TScanSkips {
    bool IgnoreFoldersCheck = true;
    bool IgnoreFilesCheck = true;
    bool IgnoreRecycleCheck = true;

    // True for an entry left out: a hidden folder, a hidden file (by the
    // attributes the reader gave it) or a trash folder, each as its option
    // says.
    bool Skips(const TDirEntry& entry) const;
};

struct TScanOptions : TScanSkips {
    // The Add Disk dialog's boxes.
    bool KeepCurrentCheck = false;
    int ImportDescCombo = 0; // 0 "disk you are updating", 1 "all disks in the catalog"
    bool BrowseArchiveCheck = true;
    bool ImportCommentCheck = false;
    bool ImportDizCheck = false;
    bool ImportBBSCheck = false;
    bool Import4DOSCheck = false;
    bool EjectMediaCheck = true;
    bool ArchiveQuickScan = false;
    bool ArchiveDescOnly = false;

    // From the settings store (the skip options above too).
    // Source ids by priority: 0 "FILE_ID.DIZ", 1 "FILES.BBS", 2 "DESCRIPT.ION",
    // 3 archive comment.
    std::array<uint8_t, 4> ImportDescList = {0, 2, 1, 3};
    bool DescTruncCheck = false;
    int DescTruncEdit = 3;
    std::array<bool, 14> ArchiveSupportEnabled = {true, true, true, true, true, true, true,
                                                  true, true, true, true, true, true, true};
    bool UpdateNameCheck = true;

    // The source id at a position of ImportDescList; 255 when none.
    int GetDescSourceAt(int position) const {
        return position >= 0 && position < int(ImportDescList.size())
                   ? ImportDescList[std::size_t(position)]
                   : 255;
    }
};

// The options as the dialog takes them from the settings when it is shown
// (updateMode: the dialog updates a disk).
TScanOptions ScanOptionsFromSettings(const TSettings& settings, bool updateMode);
// The skip options of the settings.
TScanSkips ScanSkipsFromSettings(const TSettings& settings);
