// The main window's menus: the menu bar with every command's item, glyph and
// shortcut; the tree and list popups with their rules; the toolbar popup
// with the dock items; the view toggles and view styles; the sort buttons
// and the "Arrange by" items; and the toolbar state kept in the settings.
//
// Items are found by their object names ("TreeMenuRename"). An item whose
// command is built elsewhere is enabled only once that code has connected
// it and said so (SetCommandAvailable).
#pragma once

class QAction;
class QMenu;
class TMainForm;
class TTreeNode;

// Builds the menus and connects them; runs once after the catalog commands
// are installed.
void InstallMainMenus(TMainForm& form);

QMenu* TreeViewPopup(const TMainForm& form);
QMenu* ListViewPopup(const TMainForm& form);
QMenu* ToolbarPopup(const TMainForm& form);
QAction* MainMenuAction(const TMainForm& form, const char* name);

// The node the tree popup was opened for (nil: empty space).
TTreeNode* PopupNode(const TMainForm& form);
// Sets the tree popup's items up for popupNode, as before it opens.
void TreeViewPopupShow(TMainForm& form, TTreeNode* popupNode);
// Sets the list popup's items up for the focused row.
void ListViewPopupPopup(TMainForm& form);

// 0 large icons, 1 small icons, 2 list, 3 details.
void SetViewStyle(TMainForm& form, int style);

// The toolbar's dock by its tag (1 top ... 4 right; 0 floating changes
// nothing) into the dock items and, unless the settings are being applied,
// into the settings.
void SetToolbarDockSetting(TMainForm& form, int tag);
