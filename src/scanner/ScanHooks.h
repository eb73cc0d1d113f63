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

    // Main window: hold back (true) and release (false) its updates while
    // the tree changes, select a node, refill the main list for the
    // selected node, and sort a catalog's disks the way the tree shows them.
    std::function<void(bool hold)> LockUpdates;
    std::function<void(TTreeNode* node)> SelectNode;
    std::function<void()> RefillMainList;
    std::function<void(TTreeNode* catalogNode)> SortDiskNodes;
    // Tree images of a new disk or folder node.
    std::function<void(TTreeNode* node)> SetNodeIcons;
};

TScanHooks& ScanHooks();
