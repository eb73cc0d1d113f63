#include "results/CompareWiring.h"

#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainForm.h"
#include "results/CompareForm.h"

void InstallCompareCommands(TMainForm& form) {
    (void)form;
    TItemWindowHooks& hooks = ItemWindowHooks();
    hooks.CompareWithMedia = [](TTreeNode* node, const QString& drive) {
        return RunCompareWithMedia(node, drive);
    };
    hooks.CheckFiles = [] { RunCheckFiles(); };
    SyncItemCommandAvailability();
}
