// The few catalog-file operations the scan calls, in one place: reading
// folder levels and file lists of the disk being updated, and deleting the
// old disk once the new one replaced it.
#pragma once

class TTreeNode;

namespace scan {
// One level of sub-folders of a disk or folder node, without file lists.
void LoadSubfolders(TTreeNode* node);
// The file list of a disk or folder node when it is not in memory yet.
void LoadFileList(TTreeNode* node);
// Deletes a disk node with every record below it.
void DeleteCatalogNode(TTreeNode* node);
// Frees a subtree the scan built itself (records in no result list, none
// held in a block) and deletes its nodes; quiet, it never touches the
// catalog's Modified flag.
void FreeBuiltSubtree(TTreeNode* node);
} // namespace scan
