// The main window's sort commands: the four sort buttons and the reverse
// button of the toolbar, and the "Arrange by" items with the reverse order in
// the View menu, bound to the sort keys of the listed level; their enabled,
// down and checked states and their level's captions follow the sort state
// whenever the window refreshes its sort commands.
#pragma once

class TMainForm;

void InstallSortCommands(TMainForm& form);
// Shows the sort state on the buttons and menu items (the window's
// UpdateSortButtons hook).
void ShowSortCommands(TMainForm& form);
