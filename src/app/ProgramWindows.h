// The main window as the program runs it: every window's commands, menus,
// keys and hooks put in, in the order they depend on each other, then the
// settings read and the long-lived windows made. main() and the tests that
// drive the whole program share this one assembly.
#pragma once

class TMainForm;

// The program's name and its vendor's, for its settings and its windows.
// Window titles stay the program's own: no name is set for the window
// system to add to each of them.
void SetProgramIdentity();

// After the main window is made, before it is shown.
void InstallProgramWindows(TMainForm& form);
