// Making the settings take effect in the open windows: the folder checks,
// the status bar, the main toolbar's place, layout and look, hints,
// sorting, size formatting, tree animation, autosave, the ".." row and the
// fonts. Settings other code reads straight from the store need nothing
// here; windows made later read the settings when they are made.
//
// This and the options dialog and setup wizard sit with the main window:
// the settings store below them is headless, and they need its windows.
#pragma once

#include <QFont>

#include <functional>

class QWidget;
class TMainForm;
class TSettingsStore;
struct TSettings;

// What applying does to windows that are built apart from the main window.
// A hook is set while its window exists; an empty one is skipped.
struct TApplySettingsHooks {
    // The search, user-list and compare windows: their button bars, hints
    // and size formatting, and listFont for their result lists.
    std::function<void(const TSettings& settings, const QFont& listFont)> SearchWindow;
    std::function<void(const TSettings& settings, const QFont& listFont)> UserListWindow;
    std::function<void(const TSettings& settings, const QFont& listFont)> CompareWindow;
    // The description hints over the tree and the list: shown or not, and
    // the hint window rebuilt with the hint font.
    std::function<void(const TSettings& settings)> DescriptionHints;
};
TApplySettingsHooks& ApplySettingsHooks();

// Replaces a temporary or catalog folder that does not exist by its default,
// telling the user, and ends the folder in "/". Marks the store modified
// when a folder changed.
void CheckSettingsFolders(TSettingsStore& store);

// Pushes the store's settings into form (nullptr: no main window yet) and
// the windows behind the hooks. showingDialog: the options dialog when its
// Apply runs, brought back to the front over a floating toolbar.
void ApplySettings(TSettingsStore& store, TMainForm* form, QWidget* showingDialog = nullptr);

// Places the main toolbar by the settings: docked to the chosen edge, or
// floating.
void DockToolbar(TMainForm& form, const TSettings& settings);

// The default fonts of the font slots: the desktop's general font for the
// tree and the list, the toolkit's default font for the others.
void InstallDefaultFontProvider();
