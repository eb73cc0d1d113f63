// The settings in the running program: the options dialog and the setup
// wizard behind the main window's hooks, the Settings menu, and the main
// toolbar's dock and visibility changes written back to the settings.
#pragma once

class QAction;
class TMainForm;

// Creates the options dialog and installs the hooks, the menu and the
// toolbar handlers into form.
void InstallSettingsWindows(TMainForm& form);

// The Settings commands: the options dialog at page (TOptionsPage), then
// the settings applied when changed and the wizard when it was asked for.
void MenuSettingsClick(TMainForm& form, int page);

// The main toolbar was docked, floated, shown or hidden: the settings
// follow, except while they are being applied.
void ToolbarStateChanged(TMainForm& form);
