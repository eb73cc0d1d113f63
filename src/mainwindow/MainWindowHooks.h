// What the main window asks of windows and services that are built apart
// from it (splash, setup wizard, tips, search window, user list, column
// setup, toolbars, recent-catalogs list, help, hints, commands). Each is
// filled in by the code that owns that window; an empty hook does nothing
// and answers "no" (no search runs, no wizard wants the settings dialog).
#pragma once

#include <QString>

#include <functional>

class TExtListView;
class TMainForm;

struct TMainWindowHooks {
    // Search window: a search is running; press its Cancel.
    std::function<bool()> SearchRunning;
    std::function<void()> CancelSearch;

    // Splash window: show a text while it exists; "Done." lets it close.
    std::function<void(const QString&)> SplashText;

    // Setup wizard, run modally; startedByProgram is true for the first
    // start. Returns whether the settings dialog should open afterwards.
    std::function<bool(bool startedByProgram)> RunSetupWizard;
    // The Settings command (opens the options dialog).
    std::function<void()> OpenSettings;
    // The tip of the day.
    std::function<void()> ShowTipOfDay;
    // The about box, shown modally.
    std::function<void()> ShowAbout;

    // Hint and description-tip handlers of the application.
    std::function<void()> InstallHintHandlers;
    // Enables the commands of the given groups (1 catalog, 2 item, 4 sort, 255 all).
    std::function<void(int groups)> UpdateCommands;
    // The full status bar (summaries); replaces the plain one built in.
    std::function<void()> UpdateStatusBar;
    // The busy light after the busy state changed.
    std::function<void()> UpdateBusyLight;
    // The sort buttons and "Arrange by" items for the selected level.
    std::function<void()> UpdateSortButtons;
    // Pushes the settings into the open windows.
    std::function<void()> ApplySettings;

    // A drag of disks that may start from the tree / the list while the left
    // button is still held.
    std::function<void(bool fromTree)> DeferredDragStart;
    // Command refresh of the user-list, search and compare windows when they
    // asked for it.
    std::function<void()> RefreshResultWindows;

    // Closing: the shutting-down notice; the search window and the user list
    // hidden and emptied; the help window told to quit.
    std::function<void()> ShowShuttingDownNotice;
    std::function<void()> HideAndEmptyResultWindows;
    std::function<void()> QuitHelp;
    // Help opened at a context id; unset while the program has no help.
    std::function<void(int context)> ShowHelpContext;

    // Column layouts of the main list (layout 0 disks, 1 folders and files):
    // read the shown columns back into the column setup, and apply the saved
    // layout to the list.
    std::function<void(int layout, TExtListView* view)> StoreColumnLayout;
    std::function<void(int layout, TExtListView* view)> ApplyColumnLayout;

    // Toolbar positions kept under the settings key.
    std::function<void()> LoadToolbarPositions;
    std::function<void()> SaveToolbarPositions;

    // Start-up: the long-lived windows after the main window, in their order
    // (categories, set-category, Add Disk, folder browser, column setup,
    // catalog manager, name editor, search, advanced disk information,
    // rename-category).
    std::function<void()> CreateLongLivedWindows;

    // Recent-catalogs list.
    std::function<void(const QString&)> AddRecentCatalog;
    std::function<void(const QString&)> RemoveRecentCatalog;
};

TMainWindowHooks& MainWindowHooks();
