// Freeing records with their tree nodes, and closing catalogs. The result
// lists hold plain record pointers, so a record leaves every list it is in
// (found through its ListSlots) before it is freed; the lists are packed
// and renumbered afterwards.
#pragma once

class TTreeNode;

// Frees a node's record and the file records hanging from it (freeOwn
// false: only the file list). keepSlots leaves the result lists alone.
void FreeRecordChain(TTreeNode* node, bool freeOwn, bool keepSlots);

// Deletes a catalog, disk or folder node with every record below it and
// refreshes the result lists.
void DeleteCatalogNode(TTreeNode* node);

// 2 (cancelled or the save failed: still open), 6 (saved and closed, or
// nothing to save) or 7 (closed without saving).
int CloseCatalog(TTreeNode* catalogNode, bool ask);
int CloseAllCatalogs(bool ask);
// Asks for every modified catalog whether to save it: 2 when cancelled or a
// save failed, else the last answer (6 when nothing was modified).
int QuerySaveAllCatalogs();

void ResetDependentListFlags();
void RefreshDependentLists();
