/*
 * Wires the compare window into the shared item-window hooks: comparing a node with its medium,
 * checking files, and resolving command senders, then refreshes which item commands are available.
 */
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
    // The verbs of the compare window's toolbar act on its list.
    hooks.ListOfSender = [previous = hooks.ListOfSender](QObject* sender) -> TExtListView* {
        // Walks up the sender's parents; a sender inside CompareForm acts on its list, any other
        // goes to the resolver installed before this one.
        for (QObject* o = sender; o && CompareForm; o = o->parent())
            if (o == CompareForm) return CompareForm->CompareListView;
        return previous ? previous(sender) : nullptr;
    };
    SyncItemCommandAvailability();
}
