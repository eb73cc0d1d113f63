// The main window's toolbar: four docks (DocksTop 1, DocksBottom 2,
// DocksLeft 3, DocksRight 4, the numbers in their "Tag"), the toolbar
// "Toolbar" with its buttons in their designed order, the layout the user
// chose in the settings, and its place kept under the settings key.
//
// Buttons are found by their object names ("ButtonNew") as the commands
// enable them. A button whose command is not built yet stays disabled;
// the code that builds a command connects its button (MainToolbarButton).
#pragma once

#include "settings/Settings.h"

#include <cstdint>
#include <vector>

class QIcon;
class QToolButton;
class TDock97;
class TMainForm;
class TToolbar97;

// One item of the designed toolbar: a button (its name and Tag) or a
// separator (no name, Tag 0 in the design).
struct TMainToolbarItem {
    const char* Name; // nullptr for a separator
    uint8_t Tag;
    const char* Hint;
    const char* IconName; // the desktop icon theme's name
    const char* Text;     // a short word naming the button
};
const std::vector<TMainToolbarItem>& MainToolbarItems();
// The item's glyph: the desktop theme's where it has one, else the program's
// own. The toolbar and its customising list show the same picture.
QIcon MainToolbarIcon(const TMainToolbarItem& item);
// The same picture by the button's name ("ButtonDetails"), for the buttons
// of other windows that stand for the same command; none for another name.
QIcon MainToolbarIcon(const char* buttonName);

// Creates the docks and the toolbar, installs the design into the settings
// store and the position hooks into the window. Runs before the window
// reads its position.
void InstallMainToolbar(TMainForm& form);

// The window's toolbar and docks (nullptr before InstallMainToolbar).
TToolbar97* MainToolbar(const TMainForm& form);
TDock97* MainDock(const TMainForm& form, int tag);
QToolButton* MainToolbarButton(const TMainForm& form, const char* name);

// Lays the toolbar out by a settings layout: separators made anew, the used
// buttons in the layout's order and sized 2 x buttonSize + 21 pixels
// square, flat unless oldButtons; buttons after the divider hidden. An
// empty layout only removes the separators.
void ApplyToolbarLayout(TToolbar97* toolbar, const std::vector<TToolbarEntry>& entries,
                        int buttonSize, bool oldButtons);
