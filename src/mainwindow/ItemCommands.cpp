/*
 * Builds the main window's Item and Tools menus, wires the toolbar buttons and popup entries, and
 * carries out the item commands. These cover properties, descriptions, categories, opening a
 * folder, launching, viewing or extracting files (including members of archives), comparing with
 * media, exporting, searching and the user list. Most dialogs are reached through ItemWindowHooks,
 * and a command whose hook is empty is disabled by SyncItemCommandAvailability, which
 * InstallItemCommands chains into UpdateCommands. The target record comes from the sender's Tag (1
 * tree popup, 2 list popup, 3 main menu) or from the view that holds focus.
 */
#include "mainwindow/ItemCommands.h"

#include "archive/ArcBase.h"
#include "components/CatalogTreeView.h"
#include "components/DirTree.h"
#include "components/ExtListView.h"
#include "components/MediaForm.h"
#include "components/WidgetUtils.h"
#include "components/WindowOwners.h"
#include "core/ArchiveKinds.h"
#include "core/CatalogFormat.h"
#include "core/CatalogReader.h"
#include "core/DescFiles.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "mainwindow/ViewerForm.h"
#include "platform/MediaNames.h"
#include "platform/MessageService.h"
#include "platform/Shell.h"
#include "scanner/ArchiveExtract.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Set by the constructor and cleared by the destructor; InstallItemCommands returns it instead of
// building a second instance.
TItemCommands* Instance = nullptr;

const QString FileGoneText =
    QStringLiteral("Sorry, selected file does not exist any more on the media.\rPlease update "
                   "data for this media.");
const QString KeepFoldersText = QStringLiteral("Keep folder structure stored in compressed file");

// Accepts null: a null record or node yields 0, so callers can test the kind without checking the
// pointer first.
uint8_t KindOf(const TItemHeader* record) {
    return record ? ItemKind(record->KindFlags) : 0;
}
uint8_t KindOf(const TTreeNode* node) {
    return node ? KindOf(node->Data) : 0;
}
// Only file and folder records are tested for kfArchive; a disk or catalog record never counts as
// inside an archive.
bool InArchive(const TItemHeader* record) {
    const uint8_t kind = KindOf(record);
    return (kind == ikFile || kind == ikFolder) && (record->KindFlags & kfArchive);
}

// Also true when focus sits on a child of control, such as a view's viewport or an in-place
// editor.
bool HoldsFocus(const QWidget* control) {
    const QWidget* focused = QApplication::focusWidget();
    return focused && control && (focused == control || control->isAncestorOf(focused));
}

// Only files and folders have a category byte; null for every other kind lets ApplyItemEdits skip
// the category change.
uint8_t* CategoryField(TItemHeader* record) {
    switch (KindOf(record)) {
    case ikFile:
        return &static_cast<TFileRecord*>(record)->CategoryFlags;
    case ikFolder:
        return &static_cast<TFolderRecord*>(record)->CategoryFlags;
    default:
        return nullptr;
    }
}

// A file keeps its own name in its record; any other record is named by the text of its tree node.
QString NameOf(const TItemHeader* record) {
    if (KindOf(record) == ikFile)
        return QString::fromUtf8(static_cast<const TFileRecord*>(record)->Name());
    return record && record->Node ? QString::fromStdString(record->Node->Text()) : QString();
}

// A record's path inside its archive as the catalog shows it ("docs\a.txt"
// for a file, "docs\sub\" for a folder, which stands for all it holds);
// empty for the archive itself.
std::string MemberPathOf(const TItemHeader* record, const TTreeNode* archive) {
    // A folder starts with an empty path, so the loop alone builds it and leaves a trailing
    // backslash.
    std::string path(KindOf(record) == ikFile ? static_cast<const TFileRecord*>(record)->Name()
                                              : std::string_view());
    // Walks up from the record's node, prefixing each node's name and a backslash, and stops at
    // archive. With a null archive, it collects every ancestor up to the root.
    for (const TTreeNode* n = record->Node; n && n != archive; n = n->Parent())
        path = n->Text() + '\\' + path;
    return path;
}

// Target folders are handed to the extractor with a trailing slash; adding one only when it is
// missing avoids a doubled slash.
QString WithSlash(QString path) {
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

// The last part of a stored member name ("Docs\Readme.txt" -> "Readme.txt").
QString MemberBaseName(const QString& stored) {
    // Whichever separator comes last wins: for "a/b\c.txt", '\\' is at 3 and '/' at 1, so cut is 3
    // and the result is "c.txt". With neither separator both are -1 and the name stays whole.
    const qsizetype cut = std::max(stored.lastIndexOf(u'\\'), stored.lastIndexOf(u'/'));
    return cut < 0 ? stored : stored.mid(cut + 1);
}
// A stored member name as a relative path below a target folder; the same
// parts the extractor keeps (no "..", no root, no drive).
QString MemberRelativePath(const QString& stored) {
    QStringList parts;
    QString name = stored;
    // Example: "C:\..\x\y.txt" loses "C:", splits into "", "..", "x", "y.txt", and keeps
    // "x/y.txt".
    if (name.size() >= 2 && name[1] == u':') name.remove(0, 2);
    for (const QString& part : name.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (!part.isEmpty() && part != u"." && part != u"..") parts << part;
    return parts.join(u'/');
}

// The file an extraction wrote for path: the catalog may keep a member's
// name in another case than the archive stores it ("Tool.exe" for
// "TOOL.EXE"), so a name that differs only in case counts too.
QString ExtractedFile(const QString& path) {
    // The exact path is tried first; the folder is scanned only when it is missing.
    if (QFileInfo::exists(path)) return path;
    const QFileInfo info(path);
    // Hidden files are listed too, so a member whose name starts with a dot is still found.
    const QStringList names = info.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return info.dir().filePath(name);
    // When nothing matches, the path comes back unchanged, and a later existence check reports the
    // file as missing.
    return path;
}

// The program's own folder for files extracted to be launched or viewed:
// private to the user (0700) and kept until the clean-up at exit.
QString PrivateExtractFolder() {
    // The folder is cached for the run and reused while it still exists; if it has been removed
    // meanwhile, a fresh one is made.
    static QString folder;
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    QString base = Settings().TempFolder;
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = DefaultTempFolder();
    // QTemporaryDir replaces the trailing XXXXXX with random characters and creates the folder
    // under the user's temp folder, or under the default one when that setting is empty or not a
    // folder.
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("cartovane-XXXXXX")));
    // An empty result tells callers that nothing can be extracted.
    if (!dir.isValid()) return {};
    // Kept after dir goes out of scope; removal is left to the clean-up that reads
    // ExtractedFolders.
    dir.setAutoRemove(false);
    folder = dir.path();
    ExtractedFolders() << folder;
    return folder;
}

// The commands built here, without a window of their own to wait for.
const char* const BuiltHere[] = {
    "ButtonExplorer", "MenuOpenExplorer", "TreeMenuOpenExplorer", "ListMenuOpenExplorer",
    "ButtonLaunch",   "MenuLaunchFile",   "TreeMenuLaunchFile",   "ListMenuLaunchFile",
    "ButtonView",     "MenuViewFile",     "TreeMenuViewFile",     "ListMenuViewFile",
    "ButtonExtract",  "MenuExtractTo",    "TreeMenuExtractTo",    "ListMenuExtractTo",
};

bool Available(const char* name) {
    return CommandAvailable(name);
}

// Commands that change records wait for a running search to end.
bool RefuseWhileSearching() {
    // Returns true when the command is refused, so callers can write `|| RefuseWhileSearching()`
    // and stop.
    if (!SearchInProgress()) return false;
    MessageBox(QStringLiteral("Sorry, updating catalog is not possible while search is in "
                              "progress.\rPlease cancel the search or wait for search to finish."),
               QStringLiteral("Can't Update Data"), TMsgIcon::Information);
    return true;
}

struct TCommandDef {
    const char* Name;
    const char* Text;
    int Tag;
};

} // namespace

// A function-local static shared by every caller; other parts fill its function members, and an
// empty member means the command is unavailable.
TItemWindowHooks& ItemWindowHooks() {
    static TItemWindowHooks hooks;
    return hooks;
}

// Null before InstallItemCommands has run and after the instance is destroyed.
TItemCommands* ItemCommands() {
    return Instance;
}

// Each group names every place a command appears (toolbar button, main menu, tree popup, list
// popup), so all of them are turned on and off together, following whether the hook is set.
void SyncItemCommandAvailability() {
    const TItemWindowHooks& h = ItemWindowHooks();
    const auto set = [](std::initializer_list<const char*> names, bool on) {
        for (const char* name : names)
            SetCommandAvailable(name, on);
    };
    set({"ButtonProperties", "MenuProperties", "TreeMenuProperties", "ListMenuProperties"},
        bool(h.PropertiesDialog));
    set({"ButtonEditDesc", "MenuEditDesc", "TreeMenuDescription", "ListMenuDescription"},
        bool(h.DescriptionAssistant));
    set({"ButtonSetCat", "MenuSetCat", "TreeMenuSetCat", "ListMenuSetCat"}, bool(h.SetCategory));
    set({"MenuCategories", "TreeMenuEditGroups"}, bool(h.EditCategories));
    set({"ButtonCompare", "MenuCompare", "TreeMenuCompare", "ListMenuCompare"},
        bool(h.CompareWithMedia));
    set({"MenuCheckCat"}, bool(h.CheckFiles));
    set({"MenuExportDesc"}, bool(h.ExportDescriptions));
    set({"MenuImport"}, bool(h.ImportDatabase));
    set({"MenuCatManager", "TreeMenuCatManager"}, bool(h.CatalogManager));
    set({"MenuColumnsSetup"}, bool(h.ColumnSetup));
    set({"ButtonSearch", "MenuSearch", "MenuDuplicates"}, bool(h.Search));
    set({"ButtonUserList", "MenuUserList"}, bool(h.UserList));
    set({"ButtonAddList", "MenuAddUser", "TreeMenuAddList", "ListMenuAddList"},
        bool(h.AddToUserList));
    // Built here and always there.
    for (const char* name : BuiltHere)
        SetCommandAvailable(name, true);
}

// Example: for a file in folder "docs" of archive "a.zip", the climb goes from docs to a.zip while
// the parent still carries the archive flag, and stops at a.zip, whose parent is an ordinary
// folder.
TTreeNode* ArchiveNodeOf(const TItemHeader* record) {
    if (!InArchive(record) || !record->Node) return nullptr;
    TTreeNode* node = record->Node;
    // A folder inside an archive carries the flag as the archive does: the
    // archive is the outermost of them.
    while (node->Parent() && InArchive(node->Parent()->Data))
        node = node->Parent();
    // The climb starts at record->Node, which for a file is the node that lists it; this last test
    // returns null when that node is not inside an archive.
    return InArchive(node->Data) ? node : nullptr;
}

// ---------------------------------------------------------------------------

TItemCommands::TItemCommands(TMainForm& form) : QObject(&form), m(form) {
    // Set before BuildMenus, so ItemCommands() already returns this object while the menus are
    // built.
    Instance = this;
    BuildMenus();
}

TItemCommands::~TItemCommands() {
    if (Instance == this) Instance = nullptr;
    // The built-in commands are switched off so that no toolbar button or menu offers them once
    // this object is gone.
    for (const char* name : BuiltHere)
        SetCommandAvailable(name, false);
}

// Linear search by name through the registered actions; an unknown name gives null.
QAction* TItemCommands::Action(const std::string& name) const {
    for (const auto& [n, action] : m_actions)
        if (n == name) return action;
    return nullptr;
}

void TItemCommands::ShowItemProperties(TTreeNode* node, TFileRecord* file) {
    const auto& dialog = ItemWindowHooks().PropertiesDialog;
    // A node alone or a file alone is enough. The status bar is refreshed after the dialog,
    // whether or not anything changed.
    if (!dialog || (!node && !file) || RefuseWhileSearching()) return;
    // The hook returns edits only when the user confirmed; nullopt leaves the records untouched.
    if (const std::optional<TItemEdits> edits = dialog(node, file))
        ApplyItemEdits(node, file, *edits);
    m.UpdateStatusBar();
}

void TItemCommands::EditItemDescription(TTreeNode* node, TFileRecord* file) {
    const auto& assistant = ItemWindowHooks().DescriptionAssistant;
    // A file record takes precedence over the node; the node's record is used only when no file is
    // given.
    TItemHeader* record = file ? file : node ? node->Data : nullptr;
    char** field = DescriptionField(record);
    if (!assistant || !field || RefuseWhileSearching()) return;
    if (std::optional<QString> text =
            assistant(node, file, QString::fromUtf8(RecordText(*field)))) {
        TItemEdits edits;
        edits.Description = *text;
        ApplyItemEdits(node, file, edits);
    }
    m.UpdateStatusBar();
}

// Each edit is applied only when it differs from what is stored, so confirming an unchanged dialog
// marks neither the disk nor the catalog as modified.
void TItemCommands::ApplyItemEdits(TTreeNode* node, TFileRecord* file, const TItemEdits& edits) {
    TItemHeader* record = file ? file : node ? node->Data : nullptr;
    if (!record) return;
    // The node that owns the record: its disk is the one that changed.
    TTreeNode* owner = file ? file->Node : node;
    // An unset optional means the dialog did not touch the category.
    if (edits.CategoryFlags) {
        if (uint8_t* category = CategoryField(record);
            category && *category != *edits.CategoryFlags) {
            *category = *edits.CategoryFlags;
            SetDiskModified(owner, true);
        }
    }
    if (edits.Description) {
        char** field = DescriptionField(record);
        const QString old = QString::fromUtf8(RecordText(*field));
        if (field && *edits.Description != old) {
            FreeRecordText(*field);
            if (!edits.Description->isEmpty()) {
                // Line breaks are normalized and the text is capped at MaxLongStrBytes characters,
                // then its UTF-8 bytes are cut again at a character boundary, since one character
                // may take several bytes.
                const QString text = NormalizeLines(*edits.Description).left(int(MaxLongStrBytes));
                const std::string bytes = text.toStdString();
                *field = NewRecordText(CutAtCharBoundary(bytes, MaxLongStrBytes));
            }
            // Rows showing this record are repainted so the new description appears at once.
            RefreshItemInLists(record);
            // Only a file's edit has RecomputeDescribedFlag run on the record of the node that
            // lists it.
            if (file && owner) RecomputeDescribedFlag(owner->Data);
            // A catalog record marks its catalog as modified; any other record marks the disk its
            // owner node belongs to.
            if (KindOf(record) == ikCatalog)
                SetCatalogModified(owner, true);
            else
                SetDiskModified(owner, true);
        }
    }
}

// Shared by Properties and Edit Description: GetCommandTarget resolves the sender to a node or a
// file, and a file target passes a null node so the dialog works on the file alone.
void TItemCommands::RunItemDialog(QObject* sender, bool description) {
    TCatalogCommands* commands = CatalogCommands();
    if (!commands) return;
    TTreeNode* node = nullptr;
    bool fromTree = false;
    TFileRecord* file = nullptr;
    if (!commands->GetCommandTarget(SenderOf(sender), node, fromTree, file)) return;
    if (description)
        EditItemDescription(file ? nullptr : node, file);
    else
        ShowItemProperties(file ? nullptr : node, file);
}

void TItemCommands::PropertiesClick(QObject* sender) {
    // An active result window gets the command first; when its hook returns true, it has handled
    // the command and the main window does nothing.
    const auto& active = ItemWindowHooks().ActiveResultWindowItemDialog;
    if (active && active(false)) return;
    RunItemDialog(sender, false);
}

void TItemCommands::EditDescClick(QObject* sender) {
    const auto& active = ItemWindowHooks().ActiveResultWindowItemDialog;
    if (active && active(true)) return;
    RunItemDialog(sender, true);
}

void TItemCommands::RefreshItemInLists(TItemHeader* record) {
    // Without a record only the tree is repainted; the result windows' hook still runs, with null.
    if (!record) {
        m.DBTree->viewport()->update();
    } else {
        // Rows are painted on demand: repainting the visible rows is what a
        // single row's repaint costs too.
        m.ListView->Invalidate();
        m.DBTree->viewport()->update();
    }
    if (const auto& results = ItemWindowHooks().RefreshResultRows) results(record);
}

void TItemCommands::GoToItem(TItemHeader* record) {
    if (!record || !record->Node) return;
    // A file's node is its owner's; every other record has its own.
    TTreeNode* node = record->Node;
    // The list is refilled only when a different node is listed, so the current rows stay when the
    // node is already shown.
    m.DBTree->SetSelected(node);
    if (m.ListedNode != node) m.DBTreeChange(nullptr, node);
    // Pending events run here so the list is filled before the file's row is looked up in
    // ListItems.
    ProcessMessages();
    if (KindOf(record) == ikFile) {
        m.ListView->ClearSelection();
        // Found by pointer identity. A file that is not in the list leaves the selection cleared
        // and no row focused.
        const auto it = std::find(m.ListItems.begin(), m.ListItems.end(), record);
        if (it != m.ListItems.end()) {
            const int row = int(it - m.ListItems.begin());
            m.ListView->FocusItem(row, false);
            m.ListView->MakeVisible(row);
        }
    }
    // Asked from another window (the user list, the comparison): the main
    // window comes in front of it, so that the user sees what was found. A
    // modal window stays above the main window and keeps the input anyway.
    if (!QApplication::activeModalWidget()) BringToFront(&m);
}

// ---------------------------------------------------------------------------
// Explorer, launch, view

TItemHeader* TItemCommands::ExplorerRecord(QObject* sender) const {
    // A result window's list named by the sender wins over everything else, and its focused row is
    // the target.
    if (const auto& listOf = ItemWindowHooks().ListOfSender)
        if (TExtListView* list = listOf(sender)) return GetListItemRecord(list, -1);
    const TCommandSender kind = SenderOf(sender);
    TItemHeader* record = nullptr;
    // The main list's focused row is used when the list holds focus or a list popup (Tag 2) sent
    // the command, but never for the tree popup (Tag 1). Otherwise the tree's selection is the
    // target.
    if (!(kind.Kind == TSenderKind::MenuItem && kind.Tag == 1) &&
        (HoldsFocus(m.ListView) || (kind.Kind == TSenderKind::MenuItem && kind.Tag == 2)))
        record = GetListItemRecord(m.ListView, -1);
    TTreeNode* selected = m.SelectedNode();
    if (!record) return selected ? selected->Data : nullptr;
    // The back row stands for the level above: with folder "docs" selected, its ".." row gives the
    // record of docs' parent.
    if (record == m.BackRecord())
        return selected && selected->Parent() ? selected->Parent()->Data : nullptr;
    return record;
}

void TItemCommands::MenuOpenExplorerClick(QObject* sender) {
    TItemHeader* record = ExplorerRecord(sender);
    // A catalog has no folder on any medium, so the command ends here for it.
    if (!record || KindOf(record) == ikCatalog) return;
    // The folder to open: a file's folder, an archive's folder.
    // A file's Node is its folder's; an archive's member opens the archive's folder.
    TTreeNode* node = record->Node;
    // For a member of an archive, the folder that holds the archive file is opened.
    if (TTreeNode* archive = ArchiveNodeOf(record)) node = archive->Parent();
    if (!node) return;
    QString drive;
    // An empty drive after FindMediaDrive ends the command here without any further message.
    FindMediaDrive(node, drive, false, true);
    if (drive.isEmpty()) return;
    const QString path = MediaFolderPath(node, drive);
    if (!MediaFolderExists(path)) {
        MessageBox(QStringLiteral("Sorry, this folder does not exist any more on the media.\r"
                                  "Please update data for this media."),
                   QStringLiteral("Folder not found"), TMsgIcon::Information);
        return;
    }
    // The path is passed as bytes through MediaPathBytes to the desktop's file manager; failure
    // gets a message naming the folder.
    if (!ShellService().OpenLocalPath(MediaPathBytes(path)))
        MessageBox(QStringLiteral("No file manager could be started to show the folder \"") + path +
                       QStringLiteral("\"."),
                   QStringLiteral("Can't open folder"), TMsgIcon::Information);
}

// Extracts one member into a fresh folder under the private extract folder, for launching or
// viewing. It returns the written file's path, or an empty string when no folder can be made or
// the extraction fails.
QString TItemCommands::ExtractToTemp(TTreeNode* archiveNode, const QString& archivePath,
                                     const std::string& member) {
    const int type = GetArchiveType(archiveNode->Text());
    const QString folder = PrivateExtractFolder();
    if (folder.isEmpty()) return {};
    // Each member in a folder of its own, so that two members of one name
    // from different archives never meet.
    QTemporaryDir sub(QDir(folder).filePath(QStringLiteral("x-XXXXXX")));
    // An invalid folder means nothing can be written there, and the caller gets an empty path.
    if (!sub.isValid()) return {};
    sub.setAutoRemove(false);
    // Recorded like the parent folder, so the later clean-up can find it.
    ExtractedFolders() << sub.path();
    // By its path, literally: another member of that name, in another
    // folder of the archive or with wildcards in its name, is never the one
    // delivered.
    const std::vector<std::string> chosen = {member};
    if (!ExtractFromArchive(type, MediaPathBytes(archivePath), WithSlash(sub.path()).toStdString(),
                            false, false, true, &chosen, "*.*"))
        return {};
    // Where it was written: under its stored name, of which the catalog may
    // show only the start.
    if (!ExtractedMembers().empty()) return QString::fromStdString(ExtractedMembers().back().first);
    return ExtractedFile(QDir(sub.path()).filePath(MemberBaseName(QString::fromStdString(member))));
}

// Asks for a target folder and whether to keep folders through the shared browse form, then
// extracts the whole archive there. It returns false on Cancel, on an empty or "?" selection, or
// when the extraction fails.
bool TItemCommands::ExtractWholeArchive(TTreeNode* archiveNode, const QString& archivePath,
                                        QString& targetFolder, bool& keepFolders) {
    TBrowseFolderForm& browser = GetBrowseFolderForm();
    browser.setWindowTitle(QStringLiteral("Extract \"") +
                           QString::fromStdString(archiveNode->Text()) + QStringLiteral("\" to:"));
    // The shared form is switched to a writable, checkbox mode for this call and restored right
    // after the modal run, so other users of it find read-only mode again.
    browser.ReadOnlyMode = false;
    browser.ShowCustomCheck = true;
    browser.CustomCheckBox->setText(KeepFoldersText);
    browser.CustomCheckBox->setChecked(Settings().RestoreArchiveFolders);
    browser.LockToDrive(QString());
    browser.DirTree->OpenPath(Settings().TempFolder.isEmpty() ? DefaultTempFolder()
                                                              : Settings().TempFolder);
    // Only a modal result of 1 counts as OK.
    const bool ok = RunModal(browser) == 1;
    browser.ShowCustomCheck = false;
    browser.ReadOnlyMode = true;
    if (!ok) return false;
    targetFolder = browser.DirTree->GetSelectedPath();
    keepFolders = browser.CustomCheckBox->isChecked();
    if (targetFolder.isEmpty() || targetFolder == u"?") return false;
    const int type = GetArchiveType(archiveNode->Text());
    TReplaceQuestion askBeforeReplacing; // a folder the user chose
    return ExtractFromArchive(type, MediaPathBytes(archivePath),
                              WithSlash(targetFolder).toStdString(), true, keepFolders, false,
                              nullptr, "*.*");
}

// Gives a local path for the file. A file on the medium is used where it lies, after a check that
// it still exists. A member of an archive is extracted first. Failures return an empty string,
// with a message where one is shown here.
QString TItemCommands::LocalFileOf(TFileRecord* file, bool launching) {
    if (!file || !file->Node) return {};
    TTreeNode* archive = ArchiveNodeOf(file);
    // For a member, the drive is looked up from the archive's node, since the file must be read
    // out of the archive file on the medium.
    TTreeNode* folder = archive ? archive : file->Node;
    QString drive;
    FindMediaDrive(folder, drive, false, true);
    if (drive.isEmpty()) return {};
    const QString name = QString::fromUtf8(file->Name());
    if (!archive) {
        const QString path = QDir(MediaFolderPath(folder, drive)).filePath(name);
        if (!MediaPathExists(path)) {
            MessageBox(FileGoneText, QStringLiteral("File not found"), TMsgIcon::Information);
            return {};
        }
        return path;
    }

    // An archive node whose name IsArchiveFile does not accept yields an empty path without a
    // message.
    if (!IsArchiveFile(archive->Text())) return {};
    const QString archivePath = MediaFolderPath(archive, drive);
    // The member's stored name, with the folders inside the archive.
    const QString member = QString::fromStdString(MemberPathOf(file, archive));
    if (!MediaPathExists(archivePath)) {
        MessageBox(FileGoneText, QStringLiteral("File not found"), TMsgIcon::Information);
        return {};
    }
    // Only when launching an EXE member does the user get the choice. Yes extracts the whole
    // archive first, No falls through to extracting the single member, and Cancel ends the
    // command.
    if (launching && GetExtNoDot(name).toUpper() == u"EXE") {
        // Example: a member named "Setup.exe" becomes "SETUP.EXE" and gets the word
        // "installation"; any other EXE gets "executable".
        const QString upper = MemberBaseName(name).toUpper();
        const QString word = upper == u"INSTALL.EXE" || upper == u"SETUP.EXE"
                                 ? QStringLiteral("installation")
                                 : QStringLiteral("executable");
        const int answer = MessageBox(
            QStringLiteral("You have selected to launch a program ") + word +
                QStringLiteral(" file from inside compressed archive file. Such files often can "
                               "not run by themselves, and will need to have other files from "
                               "the package available. It is recommended that you extract "
                               "entire archive file to a temporary folder first.\r\rWould you "
                               "like to extract entire archive file first and then launch the "
                               "selected file?"),
            QStringLiteral("Launching ") + word + QStringLiteral(" File"), TMsgIcon::Warning,
            mbYesNoCancel);
        // Cancel returns an empty path, so the caller launches nothing.
        if (answer == mrCancel) return {};
        if (answer == mrYes) {
            QString target;
            bool keep = false;
            if (!ExtractWholeArchive(archive, archivePath, target, keep)) return {};
            // With folders kept, member "docs\tool.exe" is looked for at target/docs/tool.exe;
            // without them, at target/tool.exe.
            const QString path = ExtractedFile(
                QDir(target).filePath(keep ? MemberRelativePath(member) : MemberBaseName(member)));
            // Launched from there only when the chosen member is what lies
            // there: without folders, a member of the same name may have
            // come after it, or the user kept a file of that name.
            const std::string folder = QFileInfo(archivePath).absolutePath().toStdString();
            // The whole-archive copy is launched only when a written output equals that path and
            // its stored name is ranked as a choice for the member. Otherwise the code goes on to
            // extract the single member to the private folder.
            for (const auto& [output, stored] : ExtractedMembers())
                if (QDir::cleanPath(QString::fromStdString(output)) == QDir::cleanPath(path) &&
                    MemberChoiceRank(stored, member.toStdString(), folder) != ChoiceNone)
                    return path;
        }
    }
    // Reached for No, for members that are not EXE files, when viewing, and when the whole-archive
    // copy did not give the chosen member.
    return ExtractToTemp(archive, archivePath, member.toStdString());
}

// A file row launches the file itself. The outermost archive folder, whose ArchiveNodeOf is its
// own node, launches the archive file. Any other record gives an empty path and nothing happens.
void TItemCommands::MenuLaunchClick(QObject* sender) {
    TItemHeader* record = ExplorerRecord(sender);
    QString path;
    if (KindOf(record) == ikFile) {
        path = LocalFileOf(static_cast<TFileRecord*>(record), true);
    } else if (KindOf(record) == ikFolder && ArchiveNodeOf(record) == record->Node) {
        // An archive folder stands for the archive file itself.
        QString drive;
        FindMediaDrive(record->Node, drive, false, true);
        if (drive.isEmpty()) return;
        path = MediaFolderPath(record->Node, drive);
        if (!MediaPathExists(path)) {
            MessageBox(FileGoneText, QStringLiteral("File not found"), TMsgIcon::Information);
            return;
        }
    }
    if (path.isEmpty()) return;
    // The path goes to the desktop as a file, never through a shell.
    if (!ShellService().OpenLocalPath(MediaPathBytes(path)))
        MessageBox(QStringLiteral("No program is associated with this file type (") +
                       GetExtNoDot(path) + QStringLiteral(")."),
                   QStringLiteral("Can't launch file"), TMsgIcon::Information);
}

void TItemCommands::MenuViewClick(QObject* sender) {
    TItemHeader* record = ExplorerRecord(sender);
    if (KindOf(record) != ikFile) return;
    const QString path = LocalFileOf(static_cast<TFileRecord*>(record), false);
    if (path.isEmpty()) return;
    // Checked again because ExtractToTemp can return a path that was never written, when its
    // case-insensitive lookup finds no match.
    if (!MediaPathExists(path)) {
        MessageBox(FileGoneText, QStringLiteral("File not found"), TMsgIcon::Information);
        return;
    }
    const TSettings& s = Settings();
    // One argument, the file's full name: no shell sees it.
    if (s.UseExternalViewer && !s.ExternalViewer.isEmpty() &&
        ShellService().StartProgramWithFile(s.ExternalViewer, MediaPathBytes(path)))
        return;
    // Reached when no external viewer is set, or when it could not be started: the hooked viewer
    // window is used if there is one, else the built-in viewer.
    if (const auto& viewer = ItemWindowHooks().ShowTextViewer)
        viewer(path);
    else
        ShowTextViewer(path);
}

// ---------------------------------------------------------------------------
// Extract To

void TItemCommands::MenuExtractToClick(QObject* sender) {
    TExtListView* list = nullptr;
    if (const auto& listOf = ItemWindowHooks().ListOfSender) list = listOf(sender);
    const TCommandSender kind = SenderOf(sender);
    // Uses the same choice of list as ExplorerRecord, and also requires the main list to have a
    // focused row.
    if (!list && !(kind.Kind == TSenderKind::MenuItem && kind.Tag == 1) &&
        (HoldsFocus(m.ListView) || (kind.Kind == TSenderKind::MenuItem && kind.Tag == 2)) &&
        m.ListView->GetFocusedIndex() >= 0)
        list = m.ListView;
    TTreeNode* selected = m.SelectedNode();
    TItemHeader* record = list ? GetListItemRecord(list, -1) : selected ? selected->Data : nullptr;
    // The back row alone is never extracted.
    if (!record || record == m.BackRecord()) return;

    // The records to extract, in list order.
    std::vector<TItemHeader*> records;
    if (list) {
        // Selected ranges are inclusive; each row's record is taken in list order, and the back
        // row is skipped.
        list->ForEachSelectedRange([&](int first, int last) {
            for (int row = first; row <= last; ++row)
                if (TItemHeader* r = GetListItemRecord(list, row); r && r != m.BackRecord())
                    records.push_back(r);
        });
        // A selection holding nothing but the back row falls back to the focused record.
        if (records.empty()) records.push_back(record);
    } else {
        records.push_back(record);
    }

    QString title;
    if (records.size() == 1) {
        // A single record must be a file or a folder; a disk or catalog alone is not extracted.
        if (KindOf(records[0]) != ikFile && KindOf(records[0]) != ikFolder) return;
        title = NameOf(records[0]);
    } else {
        // Example: three selected rows give the title "3 selected items".
        title = QString::number(records.size()) + QStringLiteral(" selected items");
    }
    QString drive;
    // The drive found for the focused record serves every row, since all rows come from one list.
    FindMediaDrive(record->Node, drive, false, true);
    if (drive.isEmpty()) return;

    TBrowseFolderForm& browser = GetBrowseFolderForm();
    browser.setWindowTitle(QStringLiteral("Extract \"") + title + QStringLiteral("\" to:"));
    browser.ReadOnlyMode = false;
    browser.ShowCustomCheck = true;
    browser.CustomCheckBox->setText(KeepFoldersText);
    browser.CustomCheckBox->setChecked(Settings().RestoreArchiveFolders);
    browser.LockToDrive(QString());
    browser.DirTree->OpenPath(Settings().TempFolder.isEmpty() ? DefaultTempFolder()
                                                              : Settings().TempFolder);
    const bool ok = RunModal(browser) == 1;
    browser.ShowCustomCheck = false;
    browser.ReadOnlyMode = true;
    if (!ok) return;
    const QString target = browser.DirTree->GetSelectedPath();
    const bool keep = browser.CustomCheckBox->isChecked();
    if (target.isEmpty() || target == u"?") return;
    const std::string targetDir = WithSlash(target).toStdString();

    // The extractions to run, each with the rows it stands for. When the
    // main list shows the contents of an archive, its selected rows go to
    // one extraction: the archive is read once, and each row gives its
    // member whatever the order the list shows them in. Any other list has
    // each row extracted in turn, an archive folder with all it holds.
    struct TExtraction {
        TTreeNode* Archive = nullptr;     // nullptr: a row outside any archive
        std::vector<std::string> Members; // empty: the whole archive
        size_t Rows = 0;
    };
    // Set only for the main list while the listed node lies inside an archive.
    TTreeNode* const listedArchive =
        list == m.ListView && m.ListedNode ? ArchiveNodeOf(m.ListedNode->Data) : nullptr;
    std::vector<TExtraction> extractions;
    for (TItemHeader* r : records) {
        TTreeNode* archive = ArchiveNodeOf(r);
        // Example: the main list shows the inside of "a.zip" with rows x, y and z selected. The
        // first row opens an extraction and the other two join it, giving one extraction with
        // Members x, y, z and Rows 3. In any other list, each row gets its own entry.
        const bool joins = listedArchive && archive == listedArchive && !extractions.empty() &&
                           extractions.back().Archive == archive;
        if (!joins) extractions.push_back({archive, {}, 0});
        ++extractions.back().Rows;
        // An empty member path means the row is the archive itself: Members stays empty and the
        // whole archive is extracted. Rows outside an archive get no members at all.
        if (std::string member = MemberPathOf(r, archive); archive && !member.empty())
            extractions.back().Members.push_back(std::move(member));
    }

    const bool several = records.size() > 1;
    if (several) {
        ShowWaitWindow(QStringLiteral("Extracting files"), true, false);
        // The bar runs to 100, and each extraction advances it by its share of the rows: two rows
        // out of eight add 25.
        WaitUI().SetWaitProgressMax(100);
        SetBusyState(QStringLiteral("Extracting selected files, please wait"), 3);
    }
    // The folder is the user's: a file there is replaced only when the
    // user says so, once for all rows with "Yes to all".
    TReplaceQuestion askBeforeReplacing;
    // The failure is told once, in the closing message, for one row as for
    // several: which members failed or are no longer in the archive, and why.
    const bool wasQuiet = ExtractQuiet;
    // The extractor's own messages are silenced so the failure is reported once, below; the
    // previous setting is restored afterwards.
    ExtractQuiet = true;
    size_t done = 0;
    // Reset so that the break test below sees only this run's errors.
    ExtractError = 0;
    for (const TExtraction& e : extractions) {
        // Rows outside an archive, or in an archive IsArchiveFile does not accept, write nothing
        // but still count as done.
        if (e.Archive && IsArchiveFile(e.Archive->Text())) {
            if (!ExtractFromArchive(GetArchiveType(e.Archive->Text()),
                                    MediaPathBytes(MediaFolderPath(e.Archive, drive)), targetDir,
                                    false, keep, false, e.Members.empty() ? nullptr : &e.Members,
                                    "*.*") ||
                ExtractError != 0)
                break;
        } // else nothing in an archive: nothing to extract
        // After a break, done counts only the rows of the extractions that finished before the
        // failure.
        done += e.Rows;
        if (several) WaitUI().AdvanceWaitProgress(100.0 * double(e.Rows) / double(records.size()));
    }
    ExtractQuiet = wasQuiet;
    if (several) {
        CloseWaitWindow();
        SetBusyState(QString(), 0);
    }
    // Example: with five rows and a failing second extraction, done is below five, so the message
    // is shown unless the user cancelled.
    if (done < records.size() && ExtractError != ExtractErrorCancelled)
        MessageBox(QStringLiteral("Extracting file(s) was NOT completed successfully!\r\r") +
                       ExtractFailureText(),
                   QStringLiteral("Extract Error"), TMsgIcon::Warning);
}

// ---------------------------------------------------------------------------
// Double-click, windows of other parts

void TItemCommands::ListViewDblClick() {
    // The back row goes up a level; a file row runs the action chosen in the settings; any other
    // row opens its node in the tree.
    TItemHeader* record = GetListItemRecord(m.ListView, -1);
    if (!record) return;
    if (record == m.BackRecord()) {
        m.ButtonBackClick();
        m.ListView->setFocus();
        return;
    }
    if (KindOf(record) == ikFile) {
        switch (Settings().FileDoubleClickAction) {
        case fdcProperties:
            // The list popup's senders carry Tag 2, so each handler takes its target from the
            // list's focused row.
            PropertiesClick(Action("ListMenuProperties"));
            break;
        case fdcExplorer:
            MenuOpenExplorerClick(Action("ListMenuOpenExplorer"));
            break;
        case fdcLaunch:
            MenuLaunchClick(Action("ListMenuLaunchFile"));
            break;
        case fdcView:
            MenuViewClick(Action("ListMenuViewFile"));
            break;
        default:
            break;
        }
        return;
    }
    // The row's own node, found by its record: names may differ only in case.
    TTreeNode* node = record->Node;
    TTreeNode* selected = m.SelectedNode();
    // Only a child of the selected node is opened; any other row is ignored.
    if (!node || node->Parent() != selected) return;
    // A folder's subfolders are loaded, with errors shown, before the tree expands to it.
    if (KindOf(node) == ikFolder) ReadShowingErrors([node] { LoadSubfolders(node, false, false); });
    if (selected && !selected->Expanded())
        m.DBTree->setExpanded(m.TreeModel->IndexOf(selected), true);
    m.DBTree->SetSelected(node);
    if (m.ListedNode != node) m.DBTreeChange(nullptr, node);
    // The first row is focused so the keyboard can carry on in the newly listed folder.
    if (m.ListView->ItemCount() > 0) m.ListView->FocusItem(0, false);
    m.ListView->setFocus();
}

void TItemCommands::MenuSetCatClick(QObject* sender) {
    const auto& hook = ItemWindowHooks().SetCategory;
    TCatalogCommands* commands = CatalogCommands();
    // The hook, the catalog commands and the end of any search are all required before the target
    // is resolved.
    if (!hook || !commands || RefuseWhileSearching()) return;
    TTreeNode* node = nullptr;
    bool fromTree = false;
    TFileRecord* file = nullptr;
    if (!commands->GetCommandTarget(SenderOf(sender), node, fromTree, file)) return;
    // A tree target passes no list; a file target passes no node.
    hook(fromTree ? nullptr : m.ListView, file ? nullptr : node, file);
}

void TItemCommands::MenuCategoriesClick() {
    const auto& hook = ItemWindowHooks().EditCategories;
    // The tree and item commands are refreshed only when the hook reports a change.
    if (hook && !RefuseWhileSearching() && hook(m.SelectedNode()))
        m.UpdateCommands(ucCatalog | ucItem);
}

void TItemCommands::ButtonCompareClick() {
    const auto& hook = ItemWindowHooks().CompareWithMedia;
    if (!hook) return;
    // Refused before the question and the search for the medium, not after.
    if (SearchInProgress()) {
        MessageBox(QStringLiteral("You can not compare while search for files is in "
                                  "progress.\rPlease cancel the search or wait for search "
                                  "to finish."),
                   QStringLiteral("Search in progress"), TMsgIcon::Warning, mbOK);
        return;
    }
    TItemHeader* record = ExplorerRecord(nullptr);
    // For a member of an archive, the comparison runs on the folder that holds the archive file.
    if (TTreeNode* archive = ArchiveNodeOf(record)) record = archive->Parent()->Data;
    const uint8_t kind = KindOf(record);
    if (!record || !record->Node || (kind != ikFolder && kind != ikDisk)) return;
    QString word = QStringLiteral("folder");
    if (kind == ikDisk) {
        const auto* disk = static_cast<const TDiskRecord*>(record);
        word = GetMediaTypeName(disk->MediaType, disk->KindFlags);
        // CD-ROM and RAM disk keep their capitals.
        if (disk->MediaType != 10 && disk->MediaType != 12) word = word.toLower();
    }
    const QString quoted = u'"' + QString::fromStdString(record->Node->Text()) + u'"';
    if (MessageBox(QStringLiteral("About to compare ") + word + u' ' + quoted +
                       QStringLiteral(" in catalog to original media, please confirm."),
                   QStringLiteral("Compare to media"), TMsgIcon::Warning, mbOK | mbCancel) != mrOk)
        return;
    QString drive;
    FindMediaDrive(record->Node, drive, false, true);
    if (drive.isEmpty()) return;
    SetBusyState(QStringLiteral("Comparing data in catalog to media, please wait"), 3);
    // The hook returns the number of changes it found; only zero gets a message here.
    const int changes = hook(record->Node, drive);
    SetBusyState(QString(), 0);
    if (changes == 0)
        MessageBox(QStringLiteral("No changes have been detected on the media. Catalog data for ") +
                       word + u' ' + quoted + QStringLiteral(" is up to date."),
                   QStringLiteral("No changes detected"), TMsgIcon::Information);
}

void TItemCommands::MenuExportDescClick() {
    const auto& hook = ItemWindowHooks().ExportDescriptions;
    TCatalogCommands* commands = CatalogCommands();
    TTreeNode* node = nullptr;
    bool fromTree = false;
    TFileRecord* file = nullptr;
    // The target is always resolved as for the main menu item.
    if (!hook || !commands || !commands->GetCommandTarget(MainMenuItem, node, fromTree, file))
        return;
    // For a file, export works on the node that lists it.
    if (file) node = file->Node;
    if (!node || KindOf(node->Data) == ikCatalog) return;
    QString drive;
    FindMediaDrive(node, drive, false, true);
    if (drive.isEmpty()) return;
    // The medium must take a file: a temporary one is made at its root.
    TTreeNode* disk = DiskNodeOf(node);
    // The write test runs at the disk's root, or at the node itself when no disk node is found.
    const TMediaFolder root(MediaFolderPath(disk ? disk : node, drive));
    // QTemporaryFile replaces the XXXXXX, and open() creates the file; a failure to create it is
    // taken as a read-only medium.
    QTemporaryFile probe(QDir(root.Path()).filePath(QStringLiteral("DSCXXXXXX.TMP")));
    if (!probe.open()) {
        MessageBox(QStringLiteral("This media seems to be read-only, writing has failed.\r\n"
                                  "Descriptions can not be exported to this media."),
                   QStringLiteral("Can't Write to Media"), TMsgIcon::Error);
        return;
    }
    // The probe is closed and removed before the export, so it leaves nothing behind on the
    // medium.
    probe.close();
    probe.remove();
    hook(node, drive);
}

void TItemCommands::MenuSearchClick(bool duplicates) {
    if (const auto& hook = ItemWindowHooks().Search) hook(duplicates);
}

void TItemCommands::ButtonAddListClick(QObject* sender) {
    const auto& hook = ItemWindowHooks().AddToUserList;
    TCatalogCommands* commands = CatalogCommands();
    if (!hook || !commands || RefuseWhileSearching()) return;
    TTreeNode* node = nullptr;
    bool fromTree = false;
    TFileRecord* file = nullptr;
    if (!commands->GetCommandTarget(SenderOf(sender), node, fromTree, file)) return;
    std::vector<TItemHeader*> records;
    // A tree target gives one record. A list target gives every selected row's record in row
    // order, checked against ListItems, with the back row skipped.
    if (fromTree) {
        if (node) records.push_back(node->Data);
    } else {
        m.ListView->ForEachSelectedRange([&](int first, int last) {
            for (int row = first; row <= last && row < int(m.ListItems.size()); ++row)
                if (TItemHeader* r = m.ListItems[size_t(row)]; r && r != m.BackRecord())
                    records.push_back(r);
        });
    }
    hook(records);
    // Command states are refreshed, since the user list has changed.
    m.UpdateCommands(ucCatalog | ucItem);
}

// ---------------------------------------------------------------------------
// Menus, buttons and popups

void TItemCommands::BuildMenus() {
    QMenuBar* bar = m.menuBar();
    QMenu* helpMenu = nullptr;
    // The Help menu is found by its exact text, "&Help".
    for (QAction* action : bar->actions())
        if (action->text() == u"&Help") helpMenu = action->menu();

    // Each action gets Tag 3 (main menu) and passes itself as the sender to its handler. A null
    // menu leaves the action unattached, but it is still kept in m_actions for lookup and
    // enabling.
    auto add = [this](QMenu* menu, const char* name, const QString& text, auto handler,
                      QList<QKeySequence> keys = {}) {
        auto* action = new QAction(text, &m);
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty("Tag", 3);
        if (!keys.isEmpty()) action->setShortcuts(keys);
        QObject::connect(action, &QAction::triggered, this,
                         [action, handler] { handler(static_cast<QObject*>(action)); });
        if (menu) menu->addAction(action);
        m_actions.emplace_back(name, action);
        return action;
    };
    // The item menus go before the Settings menu (when there is one) and Help.
    QMenu* settingsMenu = m.findChild<QMenu*>(QStringLiteral("MenuSettingsGroup"));
    // Example: the Item menu and then the Tools menu are each inserted before Settings, so the bar
    // reads Item, Tools, Settings, Help.
    QMenu* before = settingsMenu ? settingsMenu : helpMenu;
    auto insertBefore = [&](const QString& title) {
        auto* menu = new QMenu(title, &m);
        // A null before-action makes insertMenu append the menu at the end of the bar.
        bar->insertMenu(before ? before->menuAction() : nullptr, menu);
        return menu;
    };

    QMenu* item = insertBefore(QStringLiteral("&Item"));
    add(item, "MenuProperties", QStringLiteral("&Properties..."),
        [this](QObject* s) { PropertiesClick(s); },
        {QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_F4),
         QKeySequence(Qt::ALT | Qt::Key_Return)});
    add(item, "MenuEditDesc", QStringLiteral("&Edit Description..."),
        [this](QObject* s) { EditDescClick(s); }, {QKeySequence(Qt::CTRL | Qt::Key_E)});
    add(item, "MenuSetCat", QStringLiteral("Set &Category and Flags..."),
        [this](QObject* s) { MenuSetCatClick(s); });
    add(item, "MenuAddUser", QStringLiteral("Add to &User List"),
        [this](QObject* s) { ButtonAddListClick(s); }, {QKeySequence(Qt::CTRL | Qt::Key_L)});
    item->addSeparator();
    add(item, "MenuOpenExplorer", QStringLiteral("&Open Folder"),
        [this](QObject* s) { MenuOpenExplorerClick(s); });
    add(item, "MenuViewFile", QStringLiteral("&View File"),
        [this](QObject* s) { MenuViewClick(s); }, {QKeySequence(Qt::CTRL | Qt::Key_I)});
    add(item, "MenuLaunchFile", QStringLiteral("&Launch File"),
        [this](QObject* s) { MenuLaunchClick(s); });
    add(item, "MenuExtractTo", QStringLiteral("E&xtract To..."),
        [this](QObject* s) { MenuExtractToClick(s); });
    item->addSeparator();
    add(item, "MenuCompare", QStringLiteral("Co&mpare with Media..."),
        [this](QObject*) { ButtonCompareClick(); });
    add(item, "MenuExportDesc", QStringLiteral("Export &Descriptions..."),
        [this](QObject*) { MenuExportDescClick(); });

    QMenu* tools = insertBefore(QStringLiteral("&Tools"));
    add(tools, "MenuSearch", QStringLiteral("&Search..."),
        [this](QObject*) { MenuSearchClick(false); },
        {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3)});
    add(tools, "MenuDuplicates", QStringLiteral("Find &Duplicates..."),
        [this](QObject*) { MenuSearchClick(true); });
    add(tools, "MenuUserList", QStringLiteral("&User List"),
        [](QObject*) {
            if (ItemWindowHooks().UserList) ItemWindowHooks().UserList();
        },
        {QKeySequence(Qt::CTRL | Qt::Key_U)});
    add(tools, "MenuCheckCat", QStringLiteral("&Check Files Against Catalog..."), [](QObject*) {
        if (ItemWindowHooks().CheckFiles) ItemWindowHooks().CheckFiles();
    });
    tools->addSeparator();
    add(tools, "MenuCategories", QStringLiteral("Categories and &Flags..."),
        [this](QObject*) { MenuCategoriesClick(); });
    add(tools, "MenuCatManager", QStringLiteral("Catalog &Manager..."), [](QObject*) {
        if (ItemWindowHooks().CatalogManager && !RefuseWhileSearching())
            ItemWindowHooks().CatalogManager();
    });
    add(tools, "MenuImport", QStringLiteral("&Import Morvellan Database..."), [](QObject*) {
        if (!ItemWindowHooks().ImportDatabase || RefuseWhileSearching()) return;
        if (MessageBox(QStringLiteral("Cartovane? can import catalog data from its predecessor, "
                                      "Morvellan 3.5, \rdisk catalog program for DOS, but "
                                      "imported catalog will lack some information\r missing in "
                                      "the old database.\r\rAre you sure you want to import "
                                      "Morvellan database?"),
                       QStringLiteral("Morvellan Import"), TMsgIcon::Question,
                       mbYes | mbNo) == mrYes)
            ItemWindowHooks().ImportDatabase();
    });

    QAction* columns =
        add(nullptr, "MenuColumnsSetup", QStringLiteral("C&olumns Setup..."), [this](QObject*) {
            if (ItemWindowHooks().ColumnSetup)
                ItemWindowHooks().ColumnSetup(KindOf(m.SelectedNode()) == ikCatalog ? 0 : 1);
        });
    // In the View menu after the arrangement, where the tips send the user.
    QMenu* view = nullptr;
    // The View menu is taken to be the menu that holds MenuBackLevel; the columns entry goes just
    // ahead of it, or into Tools when that menu is not found.
    if (m.MenuBackLevel)
        for (QObject* object : m.MenuBackLevel->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(object)) view = menu;
    if (view)
        view->insertAction(m.MenuBackLevel, columns);
    else
        tools->addAction(columns);

    // Context help leads the Help menu.
    if (helpMenu) {
        // value(0) gives null for an empty Help menu, and insertAction then appends.
        QAction* first = helpMenu->actions().value(0);
        auto* index = add(nullptr, "MenuHelpIndex", QStringLiteral("&Help Topics"), [](QObject*) {
            if (MainWindowHooks().ShowHelpContext) MainWindowHooks().ShowHelpContext(1);
        });
        auto* whatsThis = add(nullptr, "MenuWhatIsHelp", QStringLiteral("&What's This?"),
                              [this](QObject*) {
                                  // What's This works by clicking the toolbar's help button when
                                  // it exists.
                                  if (QToolButton* help = MainToolbarButton(m, "ButtonHelp"))
                                      help->click();
                              },
                              {QKeySequence(Qt::SHIFT | Qt::Key_F1)});
        helpMenu->insertAction(first, index);
        helpMenu->insertAction(first, whatsThis);
        helpMenu->insertSeparator(first);
    }

    // Toolbar buttons of these commands.
    struct TButton {
        const char* Name;
        std::function<void(QObject*)> Handler;
    };
    const std::vector<TButton> buttons = {
        {"ButtonProperties", [this](QObject* s) { PropertiesClick(s); }},
        {"ButtonEditDesc", [this](QObject* s) { EditDescClick(s); }},
        {"ButtonSetCat", [this](QObject* s) { MenuSetCatClick(s); }},
        {"ButtonAddList", [this](QObject* s) { ButtonAddListClick(s); }},
        {"ButtonExplorer", [this](QObject* s) { MenuOpenExplorerClick(s); }},
        {"ButtonView", [this](QObject* s) { MenuViewClick(s); }},
        {"ButtonLaunch", [this](QObject* s) { MenuLaunchClick(s); }},
        {"ButtonExtract", [this](QObject* s) { MenuExtractToClick(s); }},
        {"ButtonCompare", [this](QObject*) { ButtonCompareClick(); }},
        {"ButtonSearch", [this](QObject*) { MenuSearchClick(false); }},
        {"ButtonUserList",
         [](QObject*) {
             if (ItemWindowHooks().UserList) ItemWindowHooks().UserList();
         }},
    };
    // Buttons missing from the toolbar are skipped; each connected button passes itself as the
    // sender.
    for (const TButton& b : buttons)
        if (QToolButton* button = MainToolbarButton(m, b.Name)) {
            const auto handler = b.Handler;
            QObject::connect(button, &QToolButton::clicked, this,
                             [button, handler] { handler(button); });
        }

    // Popup senders (Tag 1 tree, 2 list) that double-click and the popups use.
    for (const char* name :
         {"TreeMenuProperties", "TreeMenuDescription", "TreeMenuOpenExplorer", "TreeMenuViewFile",
          "TreeMenuLaunchFile", "TreeMenuExtractTo", "ListMenuProperties", "ListMenuDescription",
          "ListMenuOpenExplorer", "ListMenuViewFile", "ListMenuLaunchFile", "ListMenuExtractTo",
          "ListMenuSwitch"}) {
        // These actions are never shown and have no handler; they exist only to carry a name and a
        // Tag for handlers that read the sender.
        auto* action = new QAction(&m);
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty("Tag", QString::fromLatin1(name).startsWith(u"Tree") ? 1 : 2);
        m_actions.emplace_back(name, action);
    }
}

// Appends the item entries to a tree or list popup, refreshing the item commands first. An entry
// is enabled only when its popup action and its toolbar command are both available, and the
// catalog commands' last states do not disable it. A command without a stored state counts as
// enabled.
void AddItemPopupItems(QMenu& menu, TMainForm& form, bool fromTree) {
    TItemCommands* commands = ItemCommands();
    if (!commands) return;
    form.UpdateCommands(ucItem);
    const TCommandStates* states = CatalogCommands() ? &CatalogCommands()->LastStates() : nullptr;
    auto enabled = [states](const char* command) {
        if (!Available(command)) return false;
        if (!states) return true;
        const auto it = states->Enabled.find(command);
        return it == states->Enabled.end() || it->second;
    };
    const char* prefix = fromTree ? "TreeMenu" : "ListMenu";
    auto item = [&](const char* suffix, const QString& text, const char* command,
                    void (TItemCommands::*handler)(QObject*)) {
        const std::string name = std::string(prefix) + suffix;
        QAction* sender = commands->Action(name);
        // A command whose window is not there yet shows, disabled.
        // The command runs once the popup has closed: it may ask questions
        // and change the tree the popup was opened on.
        QAction* action = menu.addAction(text, commands, [commands, sender, handler] {
            // A zero-delay timer runs the handler after the popup's event loop has returned.
            QTimer::singleShot(0, commands,
                               [commands, sender, handler] { (commands->*handler)(sender); });
        });
        action->setEnabled(Available(name.c_str()) && enabled(command));
    };
    // A separator is added only when the menu already has entries.
    if (!menu.isEmpty()) menu.addSeparator();
    item("OpenExplorer", QStringLiteral("Open Folder"), "ButtonExplorer",
         &TItemCommands::MenuOpenExplorerClick);
    item("ViewFile", QStringLiteral("View File"), "ButtonView", &TItemCommands::MenuViewClick);
    item("LaunchFile", QStringLiteral("Launch File"), "ButtonLaunch",
         &TItemCommands::MenuLaunchClick);
    item("ExtractTo", QStringLiteral("Extract To..."), "ButtonExtract",
         &TItemCommands::MenuExtractToClick);
    item("Properties", QStringLiteral("Properties..."), "ButtonProperties",
         &TItemCommands::PropertiesClick);
    item("Description", QStringLiteral("Edit Description..."), "ButtonEditDesc",
         &TItemCommands::EditDescClick);
}

TItemCommands* InstallItemCommands(TMainForm& form) {
    // Repeated calls return the first instance and change nothing.
    if (Instance) return Instance;
    auto* commands = new TItemCommands(form);
    SyncItemCommandAvailability();
    // Activating a row in the main list takes the double-click path.
    form.ListView->OnItemActivate = [commands](TExtListView*) { commands->ListViewDblClick(); };

    // Availability follows the hooks, so a window that arrives later turns
    // its commands on at the next refresh.
    TMainWindowHooks& hooks = MainWindowHooks();
    // The previous UpdateCommands hook is kept and called after this one, so the chain stays
    // intact.
    auto inner = hooks.UpdateCommands;
    hooks.UpdateCommands = [inner, commands](int groups) {
        SyncItemCommandAvailability();
        // Actions that the catalog commands hold a state for are left to them; all others follow
        // their availability.
        for (const auto& [name, action] : commands->Actions())
            if (!CatalogCommands() || !CatalogCommands()->LastStates().Enabled.count(name))
                action->setEnabled(CommandAvailable(name));
        if (inner) inner(groups);
    };
    // ucAll applies the starting state to every command group at once.
    form.UpdateCommands(ucAll);
    return commands;
}
