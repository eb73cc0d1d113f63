#include "app/ProgramWindows.h"

#include "components/WindowOwners.h"
#include "mainwindow/CatManagerForm.h"
#include "mainwindow/ContextHelp.h"
#include "mainwindow/DescriptionCommands.h"
#include "mainwindow/DiskCommandWiring.h"
#include "mainwindow/EditForm.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/ItemDialogsWiring.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormCommands.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/MainWindowHooks.h"
#include "mainwindow/SettingsWiring.h"
#include "mainwindow/StatusBar.h"
#include "results/CompareWiring.h"
#include "results/ReportGenForm.h"
#include "results/SearchEngine.h"
#include "results/SearchForm.h"
#include "results/UserListWiring.h"
#include "settings/Settings.h"

#include <QCoreApplication>

void SetProgramIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QCoreApplication::setApplicationName(QStringLiteral("Cartovane?"));
}

void InstallProgramWindows(TMainForm& form) {
    // Windows opened from a window belong to it: they give the focus back
    // to its control when they close, and a dialog stays above it.
    new TWindowOwners(&form);
    InstallCatalogCommands(&form);
    InstallSettingsWindows(form);
    InstallReportCommand(form);
    InstallItemCommands(form);
    InstallStatusBar(form);
    InstallContextHelp(form);
    InstallCompareCommands(form);
    InstallSearchHooks();
    InstallSearchWindow(&form);
    // Last: the menus dress every item the others put in.
    InstallMainMenus(form);
    SettingsStore().LoadSettings();
    // The long-lived windows after the main window and the settings, in
    // their fixed order; windows still to come join here.
    MainWindowHooks().CreateLongLivedWindows = [&form] {
        InstallItemDialogs(form);  // categories, set category, advanced disk info
        InstallDiskCommands(form); // Add Disk dialog, folder browser
        InstallUserList(form);     // column setup, user list
        InstallCatalogManager(form);
        EnsureEditForm();
        InstallDescriptionCommands(form); // export, import, description assistant
    };
    MainWindowHooks().CreateLongLivedWindows();
}
