// What the scan engine needs of pieces that sit above it or are built
// later. Each hook has a headless default (tools, tests); the windows and
// the later pieces fill them in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

class TTreeNode;
class TScanEngine;
struct TDirEntry;

// The state of one folder visit that the archive scan shares with the walk.
struct TFolderVisit {
    TTreeNode* Node = nullptr;    // the disk or folder being filled
    TTreeNode* OldNode = nullptr; // its counterpart in the disk being updated; nil when none
    // A handle of the folder while it is read (-1 when none): its archives
    // are opened through it.
    int FolderHandle = -1;
    // Clusters taken by the archives recorded as folders; the walk adds
    // them to the folder's own count.
    uint64_t Clusters = 0;
    // An archive or a sub-folder took its description from its own
    // FILE_ID.DIZ (the walk goes on with it for the sub-folders).
    bool ChildDescribedByDiz = false;
    // Archive files recorded as folders in this visit (a cabinet set's later
    // files are skipped when the walk reaches them).
    std::unordered_set<std::string> MemberNames;
    // The old folder's children by folded name, built when first needed.
    std::unordered_map<std::string, TTreeNode*> OldChildNames;
    bool OldChildNamesBuilt = false;
};

struct TScanHooks {
    // Archive members in the scan: looks into the archive at path (a regular
    // file of the folder being visited, whose extension names an archive
    // kind switched on) and records it as an archive folder.
    // True when the archive was entered as a folder (or was part of a set
    // already recorded); false records it as a plain file. path opens the
    // file; in a folder whose own path is longer than the system allows it
    // leads there through the folder's handle ("/proc/self/fd/N/NAME").
    // Default: every archive is recorded as a file.
    std::function<bool(TScanEngine& engine, TFolderVisit& visit, const std::string& path,
                       const TDirEntry& entry)>
        ScanArchive;

    // Main window: sorts a catalog's disks the way the tree shows them
    // (its SortTreeChildren). The other main-window calls of the scan go
    // through the catalog hooks (lock updates, select, refill, node icons).
    std::function<void(TTreeNode* catalogNode)> SortDiskNodes;

    // Main window: the views are told of the new disk's folders once, when
    // it is complete, not of every folder as the walk adds it. Called with
    // the new disk node before the walk and with nullptr after it (also
    // after a failure, when the node may be gone).
    std::function<void(TTreeNode* diskNode)> HoldDiskNode;
};

TScanHooks& ScanHooks();
