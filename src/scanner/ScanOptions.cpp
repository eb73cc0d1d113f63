#include "scanner/ScanOptions.h"

#include "settings/Settings.h"

TScanOptions ScanOptionsFromSettings(const TSettings& s, bool updateMode) {
    TScanOptions o;
    o.ImportDizCheck = s.DescSourceEnabled(dsFileIdDiz);
    o.ImportBBSCheck = s.DescSourceEnabled(dsFilesBbs);
    o.Import4DOSCheck = s.DescSourceEnabled(dsDescriptIon);
    o.ImportCommentCheck = s.DescSourceEnabled(dsArchiveComment);
    o.KeepCurrentCheck = updateMode && s.KeepCurrentDescriptions;
    o.ImportDescCombo = 0;
    o.BrowseArchiveCheck = s.BrowseInsideArchives;
    o.EjectMediaCheck = s.EjectMediaAfterScan;
    o.ArchiveDescOnly = s.ArchiveDescriptionsOnly;
    o.ArchiveQuickScan = s.ArchiveQuickScan;
    o.IgnoreFoldersCheck = s.SkipHiddenFolders;
    o.IgnoreFilesCheck = s.SkipHiddenFiles;
    o.IgnoreRecycleCheck = s.SkipRecycleBin;
    for (int i = 0; i < int(o.ImportDescList.size()); ++i)
        o.ImportDescList[size_t(i)] = s.DescSourceAt(i);
    o.DescTruncCheck = s.TruncateDescriptions;
    o.DescTruncEdit = s.TruncateDescriptionLines;
    for (size_t i = 0; i < o.ArchiveSupportEnabled.size(); ++i)
        o.ArchiveSupportEnabled[i] = s.ArchiveSupport[i];
    o.UpdateNameCheck = s.KeepOldDiskName;
    return o;
}
