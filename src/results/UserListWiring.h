// Puts the user list and the column setup into the program: the column
// setup made at start-up and serving the main window's column-layout hooks,
// the user list's side of the catalog code's result-list hooks, the idle
// refresh and the exit, and the main window's User List, Add to User List
// and Columns Setup commands.
#pragma once

#include <vector>

class TMainForm;
struct TItemHeader;

// Once, after the main window and its commands are made.
void InstallUserList(TMainForm& form);

class QObject;

// The main window's Add to User List for a menu item or button: the
// sender's target from the tree, or the list's selected rows but "..",
// added and refreshed.
void ButtonAddListClick(TMainForm& form, QObject* sender);
