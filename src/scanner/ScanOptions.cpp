/*
 * Decides which directory entries a scan leaves out, and copies the stored settings into the
 * option sets a scan reads. Skips tests an entry's attribute bits and its name against the three
 * skip flags. ScanOptionsFromSettings fills a TScanOptions field by field from TSettings, and
 * takes its skip part from ScanSkipsFromSettings. The scan and the other users of TScanSkips
 * therefore leave out the same entries.
 */
#include "scanner/ScanOptions.h"

#include "platform/DirScan.h"
#include "scanner/FoldedNames.h"
#include "settings/Settings.h"

#include <algorithm>
#include <string_view>

namespace {

// A trash folder the skip option leaves out: the desktop's own on a medium
// (".Trash", ".Trash-1000") and those another platform leaves on media it
// has written to ("Recycled", "RECYCLER", "$RECYCLE.BIN").
bool IsTrashFolder(std::string_view name) {
    // A name made of ".Trash-" and at least one more character counts only when all those
    // characters are digits. ".Trash-1000" matches; ".Trash-" alone and ".Trash-x" do not. The
    // prefix is compared folded.
    constexpr std::string_view userTrash = ".Trash-";
    if (name.size() > userTrash.size() &&
        scan::EqualsFolded(name.substr(0, userTrash.size()), userTrash))
        return std::all_of(name.begin() + userTrash.size(), name.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    for (std::string_view trash : {".Trash", "Recycled", "RECYCLER", "$RECYCLE.BIN"})
        if (scan::EqualsFolded(name, trash)) return true;
    return false;
}

} // namespace

bool TScanSkips::Skips(const TDirEntry& entry) const {
    const bool isFolder = entry.Type == TEntryType::Folder;
    // Only the two bits of 0x12 matter here. A folder is skipped as hidden when both bits are set;
    // a file is skipped when 0x02 is set and 0x10 is clear.
    const uint8_t hidden = entry.Attributes & 0x12;
    return (isFolder && hidden == 0x12 && IgnoreFoldersCheck) ||
           (!isFolder && hidden == 0x02 && IgnoreFilesCheck) ||
           (isFolder && IgnoreRecycleCheck && IsTrashFolder(entry.Name));
}

TScanSkips ScanSkipsFromSettings(const TSettings& s) {
    TScanSkips skips;
    skips.IgnoreFoldersCheck = s.SkipHiddenFolders;
    skips.IgnoreFilesCheck = s.SkipHiddenFiles;
    skips.IgnoreRecycleCheck = s.SkipRecycleBin;
    return skips;
}

TScanOptions ScanOptionsFromSettings(const TSettings& s, bool updateMode) {
    TScanOptions o;
    o.ImportDizCheck = s.DescSourceEnabled(dsFileIdDiz);
    o.ImportBBSCheck = s.DescSourceEnabled(dsFilesBbs);
    o.Import4DOSCheck = s.DescSourceEnabled(dsDescriptIon);
    o.ImportCommentCheck = s.DescSourceEnabled(dsArchiveComment);
    // Keeping the current descriptions applies only when a disk is being updated; a new disk
    // always gets false.
    o.KeepCurrentCheck = updateMode && s.KeepCurrentDescriptions;
    o.ImportDescCombo = 0;
    o.BrowseArchiveCheck = s.BrowseInsideArchives;
    o.EjectMediaCheck = s.EjectMediaAfterScan;
    o.ArchiveDescOnly = s.ArchiveDescriptionsOnly;
    o.ArchiveQuickScan = s.ArchiveQuickScan;
    // Assigns only the TScanSkips part of o and leaves the fields set above as they are.
    static_cast<TScanSkips&>(o) = ScanSkipsFromSettings(s);
    // Copies the priority order position by position. DescSourceAt gives 255 for a position past
    // the end of the settings' list.
    for (int i = 0; i < int(o.ImportDescList.size()); ++i)
        o.ImportDescList[size_t(i)] = s.DescSourceAt(i);
    o.DescTruncCheck = s.TruncateDescriptions;
    o.DescTruncEdit = s.TruncateDescriptionLines;
    for (size_t i = 0; i < o.ArchiveSupportEnabled.size(); ++i)
        o.ArchiveSupportEnabled[i] = s.ArchiveSupport[i];
    o.UpdateNameCheck = s.KeepOldDiskName;
    return o;
}
