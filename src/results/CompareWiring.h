// Puts the compare commands into the main window.
#pragma once

class TMainForm;

// Compare with Media and Check Files Against Catalog run the comparison
// window through the main window's item commands.
void InstallCompareCommands(TMainForm& form);
