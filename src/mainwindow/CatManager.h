// Copying and moving disks between open catalogs: the record work that the
// catalog manager and dragging disks onto a catalog in the tree share.
#pragma once

class TTreeNode;

// Copies the disk of sourceNode into newNode, a fresh child node of the
// target catalog: a new disk record (its name made unique in the target
// catalog), its folders and its files below. The source is loaded whole
// first, under its own catalog's reader. With move the file records change
// owner instead of being duplicated and the entries of the result lists
// that hold a source record are pointed at its copy; the source disk is
// then left without records below it for the caller to delete. Throws when
// the source cannot be read (nothing is changed then: call before adding
// newNode where that matters, through LoadDiskWhole).
void CopyDiskNode(TTreeNode* sourceNode, TTreeNode* newNode, bool move);
// The records a copy or move of the disk handles, as its stored counts tell
// (files, archive members and folders): what the wait window's bar stands
// for. The copy advances the bar by the records it handles.
double CopyProgressTotal(const TTreeNode* diskNode);

// Reads every folder level and file list of a disk node from its catalog.
// False when a list could be read only in part; throws EInvalidCatalog when
// the folders cannot be read.
bool LoadDiskWhole(TTreeNode* diskNode);
