/*
 * Pushes the settings store's current values into the open windows. ApplySettings first checks the
 * two folder settings, which may rewrite the store. Then, with the store's Applying flag held for
 * the whole run, it updates the main form's status bar, toolbar, archive sorting, size formatting,
 * ".." row and fonts. It also calls each hook that is set, for windows built apart from the main
 * form. Without a main form, only the hooks and the archive sort flag are updated.
 */
#include "mainwindow/ApplySettings.h"

#include "components/ListSelection.h"
#include "components/Toolbars.h"
#include "components/WidgetUtils.h"
#include "core/ItemCompare.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "platform/MessageService.h"
#include "settings/Settings.h"
#include "settings/SettingsHooks.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStatusBar>

namespace {

bool IsFolder(const QString& path) {
    // An empty path counts as missing, so an unset folder also gets the warning and its default.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Checks one folder setting: a missing folder is replaced by its default
// after the message; an existing one ends in "/".
void CheckFolder(QString& folder, const QString& what, const QString& revertText,
                 const QString& fallback) {
    if (!IsFolder(folder)) {
        MessageBox(QStringLiteral("Folder \"") + folder + QStringLiteral("\", set as ") + what +
                       QStringLiteral(" does not exist!\r") + revertText,
                   QStringLiteral("Invalid folder"), TMsgIcon::Warning);
        folder = fallback;
    }
    // The slash is added whether the folder was kept or replaced, unless the result is empty;
    // "/tmp/x" becomes "/tmp/x/".
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
}

QAction* FindAction(const TMainForm& form, const char* name) {
    return form.findChild<QAction*>(QString::fromLatin1(name));
}

TFontSetting SlotFont(const TSettings& s, int slot) {
    const TFontSetting& stored = s.FontSlots[size_t(slot)];
    // Only a UseCustom of exactly 1 selects the stored font; any other value gives the slot's
    // default.
    return stored.UseCustom == 1 ? stored : DefaultFont(slot);
}

// The main list sorted again with its selection kept.
void ResortFileList(TMainForm& form) {
    TListSelectionMemory memory;
    TSortHooks hooks;
    hooks.SelectedNode = [&form] { return form.SelectedNode(); };
    hooks.ListItems = [&form]() -> std::vector<TItemHeader*>& { return form.ListItems; };
    // Saving and restoring share one memory object that lives only for this call; SortFileList
    // decides when each hook runs.
    hooks.SaveSelection = [&] { SaveListSelection(*form.ListView, form.ListItems, memory); };
    hooks.RestoreSelection = [&] { RestoreListSelection(*form.ListView, form.ListItems, memory); };
    hooks.RepaintList = [&form] { form.ListView->Invalidate(); };
    hooks.TreeNodeCount = [&form] { return form.Nodes.NodeCount(); };
    hooks.UpdateSortCommands = [&form] { form.UpdateCommands(ucSort); };
    SortFileList(form.SortState, hooks, true);
}

// Adds or removes the ".." row of a listed folder at once.
void ToggleParentItem(TMainForm& form, bool show) {
    std::vector<TItemHeader*>& items = form.ListItems;
    TItemHeader* back = form.BackRecord();
    const TTreeNode* listed = form.ListedNode;
    const bool folderListed =
        listed && listed->Data && ItemKind(listed->Data->KindFlags) == ikFolder;
    form.ListView->setUpdatesEnabled(false);
    const auto found = std::find(items.begin(), items.end(), back);
    if (!show && found != items.end()) items.erase(found);
    if (show && found == items.end() && folderListed) items.insert(items.begin(), back);
    form.ParentItemShown = show;
    ResortFileList(form);
    // The view's count is set after the vector has changed, without scrolling, while updates are
    // off, so the list is painted once.
    form.ListView->SetItemCountEx(int(items.size()), icNoScroll);
    form.ListView->setUpdatesEnabled(true);
}

} // namespace

TApplySettingsHooks& ApplySettingsHooks() {
    static TApplySettingsHooks hooks;
    return hooks;
}

void CheckSettingsFolders(TSettingsStore& store) {
    // Works on a copy and assigns it back once, after both folders are checked.
    TSettings s = store.Current();
    CheckFolder(s.TempFolder, QStringLiteral("temporary folder for extracting files"),
                QStringLiteral("Reverting to default temporary folder."), DefaultTempFolder());
    CheckFolder(s.CatalogFolder, QStringLiteral("default folder for catalog storage"),
                QStringLiteral("Reverting to default catalog folder."), DefaultCatalogFolder());
    store.Assign(s);
}

void DockToolbar(TMainForm& form, const TSettings& s) {
    TToolbar97* bar = MainToolbar(form);
    if (!bar) return;
    if (s.ToolbarFloating) {
        bar->SetDockedTo(nullptr);
        return;
    }
    // An out-of-range dock value is clamped to the nearest end of the range. The clamped value
    // plus one is the dock's tag, and the tag minus one picks the menu item, so the dock and the
    // checked item always match.
    const int tag = std::clamp(s.ToolbarDock, int(tdTop), int(tdRight)) + 1;
    if (TDock97* dock = MainDock(form, tag)) bar->SetDockedTo(dock);
    static const char* const items[4] = {"DockToTop1", "DockToBottom1", "DockToLeftSide1",
                                         "DockToRightSide1"};
    if (QAction* item = FindAction(form, items[tag - 1])) item->setChecked(true);
}

void ApplySettings(TSettingsStore& store, TMainForm* form, QWidget* showingDialog) {
    CheckSettingsFolders(store);
    // The reference is taken after the folder check, because that check may assign new settings to
    // the store.
    const TSettings& s = store.Current();
    // TDone's destructor resets the flag on every exit from this function, including the early
    // return when there is no form.
    store.Applying = true;
    struct TDone {
        TSettingsStore& Store;
        ~TDone() { Store.Applying = false; }
    } done{store};

    const QFont listFont = FontFromSetting(SlotFont(s, fsListFont));
    if (form) {
        form->statusBar()->setVisible(s.ShowStatusBar);
        if (QAction* item = FindAction(*form, "ViewStatusBar")) item->setChecked(s.ShowStatusBar);
        // Updates stay off until the end of the function, so the toolbar, list and font changes
        // show in one repaint.
        form->setUpdatesEnabled(false);

        DockToolbar(*form, s);
        TToolbar97* bar = MainToolbar(*form);
        ApplyToolbarLayout(bar, s.ToolbarEntries, s.ButtonSize, s.OldStyleButtons);
        if (bar) {
            bar->setVisible(s.ToolbarVisible);
            if (QAction* item = FindAction(*form, "ViewToolbar"))
                item->setChecked(s.ToolbarVisible);
            // A floating toolbar made anew must not cover the dialog.
            if (showingDialog && bar->Floating() && showingDialog->isVisible()) {
                showingDialog->raise();
                showingDialog->activateWindow();
            }
        }
    }
    const TApplySettingsHooks& hooks = ApplySettingsHooks();
    if (hooks.SearchWindow) hooks.SearchWindow(s, listFont);
    if (hooks.UserListWindow) hooks.UserListWindow(s, listFont);
    if (hooks.CompareWindow) hooks.CompareWindow(s, listFont);
    if (hooks.DescriptionHints) hooks.DescriptionHints(s);

    // The compare flag is the inverse of the setting; the list is resorted only when the flag
    // actually changes.
    const bool archiveFolderSort = !s.SortArchivesAsFolders;
    const bool resort = CompareEnv().ArchiveFolderSort != archiveFolderSort;
    CompareEnv().ArchiveFolderSort = archiveFolderSort;
    if (!form) return;

    if (resort) ResortFileList(*form);
    if (form->FormattedSizes != s.FormattedSizes) {
        form->FormattedSizes = s.FormattedSizes;
        form->ListView->Invalidate();
    }
    form->DisableSmoothExpand = s.DisableSmoothExpand;
    form->ApplyAutoSaveSettings();
    if (form->ParentItemShown != s.ShowParentFolderItem)
        ToggleParentItem(*form, s.ShowParentFolderItem);

    form->DBTree->setFont(FontFromSetting(SlotFont(s, fsTreeFont)));
    form->ListView->setFont(listFont);
    form->setUpdatesEnabled(true);
}

void InstallDefaultFontProvider() {
    SetDefaultFontProvider([](int slot) {
        const QFont font = slot == fsTreeFont || slot == fsListFont
                               ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                               : QApplication::font();
        TFontSetting setting = SettingFromFont(font);
        // The default is marked as not custom, so SlotFont keeps choosing the default until the
        // user picks a font.
        setting.UseCustom = 0;
        return setting;
    });
}
