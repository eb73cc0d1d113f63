/*
 * Keeps the single TCatalogHooks instance and, in namespace hooks, one wrapper per hook that calls
 * the hook when it is set and otherwise gives a fallback. Most fallbacks do nothing or answer
 * false, nullptr or -1. CreateBackupFiles and CatalogFolder fall back to the stored Settings
 * instead.
 */
#include "core/CatalogHooks.h"

#include "settings/Settings.h"

#include "core/ItemRecords.h"
#include "core/TreeNode.h"

TCatalogHooks& CatalogHooks() {
    // A function-local static, shared by the windows that fill the hooks and by every wrapper
    // below.
    static TCatalogHooks hooks;
    return hooks;
}

namespace hooks {

namespace {
TCatalogHooks& H() {
    return CatalogHooks();
}

} // namespace

bool CreateBackupFiles() {
    return H().CreateBackupFiles ? H().CreateBackupFiles() : Settings().CreateBackupFiles;
}
QString CatalogFolder() {
    if (H().CatalogFolder) return H().CatalogFolder();
    // An empty CatalogFolder setting gives DefaultCatalogFolder.
    return Settings().CatalogFolder.isEmpty() ? DefaultCatalogFolder() : Settings().CatalogFolder;
}
void SettingsChanged() {
    if (H().SettingsChanged) H().SettingsChanged();
}
void AddRecentCatalog(const QString& fileName) {
    if (H().AddRecentCatalog) H().AddRecentCatalog(fileName);
}
void RemoveRecentCatalog(const QString& fileName) {
    if (H().RemoveRecentCatalog) H().RemoveRecentCatalog(fileName);
}
void SetNodeIcons(TTreeNode* node) {
    if (H().SetNodeIcons) H().SetNodeIcons(node);
}
bool AppClosing() {
    // Headless default: never closing. This lets ClearSlots, RefreshDependentLists and
    // CloseCatalog do their list and window work.
    return H().AppClosing ? H().AppClosing() : false;
}
bool IsBusy() {
    return H().IsBusy ? H().IsBusy() : false;
}
void LockUpdates(bool hold) {
    if (H().LockUpdates) H().LockUpdates(hold);
}
void SetLockNextExpand(bool on) {
    if (H().SetLockNextExpand) H().SetLockNextExpand(on);
}
TTreeNode* SelectedNode() {
    return H().SelectedNode ? H().SelectedNode() : nullptr;
}
void SelectNode(TTreeNode* node) {
    if (H().SelectNode) H().SelectNode(node);
}
void EmptyMainList() {
    if (H().EmptyMainList) H().EmptyMainList();
}
void RefillMainList() {
    if (H().RefillMainList) H().RefillMainList();
}
void UpdateCommands() {
    if (H().UpdateCommands) H().UpdateCommands();
}
bool SearchWindowExists() {
    return H().SearchWindowExists ? H().SearchWindowExists() : false;
}
void RebuildSearchScope() {
    if (H().RebuildSearchScope) H().RebuildSearchScope();
}
void EnableResultWindows(bool enable) {
    if (H().EnableResultWindows) H().EnableResultWindows(enable);
}
void CloseResultWindows() {
    if (H().CloseResultWindows) H().CloseResultWindows();
}
void StopSearch() {
    if (H().StopSearch) H().StopSearch();
}
int ResultListCount(int list) {
    // -1 when the hook is empty. ClearSlot then treats the list as having no window and leaves it
    // alone.
    return H().ResultListCount ? H().ResultListCount(list) : -1;
}
TItemHeader* ResultListAt(int list, int index) {
    return H().ResultListAt ? H().ResultListAt(list, index) : nullptr;
}
void ClearResultListEntry(int list, int index) {
    if (H().ClearResultListEntry) H().ClearResultListEntry(list, index);
}
void SetResultListEntry(int list, int index, TItemHeader* record) {
    if (H().SetResultListEntry) H().SetResultListEntry(list, index, record);
}
void PackResultList(int list, int start) {
    if (H().PackResultList) H().PackResultList(list, start);
}

} // namespace hooks
