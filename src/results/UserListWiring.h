// Puts the user list and the column setup into the program: the column
// setup made at start-up and serving the main window's column-layout hooks,
// the user list's side of the catalog code's result-list hooks, the idle
// refresh and the exit, the main window's User List, Add to User List and
// Columns Setup commands, and the item commands run for the user list.
#pragma once

class TMainForm;

// Once, after the main window and its item commands are made.
void InstallUserList(TMainForm& form);
