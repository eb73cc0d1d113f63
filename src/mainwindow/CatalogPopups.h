// The catalog and disk items of the tree and list popups, built for the node
// or row the popup opens on, and the keys of the tree and the list that reach
// the catalog commands: Del removes a disk (or, on a catalog node, closes the
// catalog after asking), F2 renames a catalog or disk. Items whose window is
// not built yet are left out.
#pragma once

class QMenu;
class TMainForm;
class TTreeNode;

// node: the node under the pointer (selected first), nullptr when none.
void BuildTreePopup(QMenu& menu, TMainForm& form, TTreeNode* node);
// row: the row under the pointer (focused and selected first), -1 when none.
void BuildListPopup(QMenu& menu, TMainForm& form, int row);

// Del and F2 in the tree and the list.
void InstallCatalogKeys(TMainForm& form);
