// Dragging records out of the main window's tree and list (every record but
// a catalog; the user list takes them), and moving disks between catalogs
// by dropping them on a catalog node of the tree: the rules of what may be
// dropped where, the move itself, and the drag wiring of the window's views.
#pragma once

#include <vector>

class TMainForm;
class TTreeNode;

// The drop of a drag of dragNode (from the catalog dragCatalog) is accepted
// on target: dragNode is a disk and target another catalog.
bool CanDropDisks(const TTreeNode* dragNode, const TTreeNode* dragCatalog, const TTreeNode* target);

// Moves each disk into targetCatalog, in order: the disk is read whole from
// its catalog first; a disk that cannot be read stops the move there (said
// in a message), so that every disk stays in exactly one catalog. Refused
// with a message while a search runs. The main list is emptied (the
// caller refills it). Returns the moved disks' new nodes.
std::vector<TTreeNode*> MoveDisksToCatalog(const std::vector<TTreeNode*>& disks,
                                           TTreeNode* targetCatalog);

// The drags of the window's tree and list and the drop on its tree.
void InstallDiskDragDrop(TMainForm& form);
// The disks a drag from the list carries: the disk of every selected row,
// in row order; from the tree the selected disk.
std::vector<TTreeNode*> DraggedDisks(TMainForm& form, bool fromTree);
// The drop on a catalog node as the tree's drop handler runs it.
void DropDisksOnCatalog(TMainForm& form, bool fromTree, TTreeNode* target);
