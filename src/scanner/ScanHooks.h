// What the scan engine needs of pieces that sit above it or are built
// later. Each hook has a headless default (tools, tests); the windows and
// the later pieces fill them in.
#pragma once

#include <functional>
#include <string>

class TTreeNode;
class TScanEngine;
struct TDirEntry;

struct TScanHooks {
    // Archive members in the scan: looks into the archive at path (a file of
    // the folder node owner) and records it as an archive folder. True when
    // the archive was entered as a folder; false records it as a plain file.
    // Default: every archive is recorded as a file.
    std::function<bool(TScanEngine& engine, TTreeNode* owner, const std::string& path,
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
