/*
 * A dialog that collects a source folder, the catalogs and disks to search and the rules that make
 * two files the same, closing with 1 after Search and 2 after Cancel. At each show the tree is
 * rebuilt from the loaded catalogs, one top-level item per catalog with its disks below, each item
 * carrying its node pointer and a check state in two data roles. The stored state is kept equal to
 * the item's Qt check box; SetState blocks the tree's signals, so itemChanged reaches the handler
 * only from the user, and ToggleCatalogState then carries the change between a catalog and its
 * disks.
 */
#include "scanner/CheckFilesForm.h"

#include "components/DirTree.h"
#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "platform/MediaNames.h"
#include "platform/MessageService.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/DialogRunner.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// NodeRole holds the TTreeNode pointer as a quintptr; StateRole holds a TState value.
constexpr int NodeRole = Qt::UserRole;
constexpr int StateRole = Qt::UserRole + 1;

void SetHelp(QWidget* widget, int context) {
    widget->setProperty("HelpContext", context);
}

} // namespace

QString ProgramFolder() {
    // The trailing "/" lets callers append file names directly.
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

TCheckFilesForm::TCheckFilesForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Compare Files to Catalog"));
    setProperty("HelpContext", 10400); // F1 and What's This: the manual's topic
    auto* sourceLabel = new QLabel(QStringLiteral("Files to check:"), this);
    SourceDir = new QLineEdit(this);
    SetHelp(SourceDir, 10404);
    BrowseBtn = new QPushButton(QStringLiteral("Browse"), this);
    SetHelp(BrowseBtn, 10405);
    CatalogTree = new QTreeWidget(this);
    CatalogTree->setHeaderHidden(true);
    CatalogTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter catches Space on the tree; see eventFilter.
    CatalogTree->installEventFilter(this);
    IncludeBtn = new QPushButton(QStringLiteral("&Include All"), this);
    IncludeBtn->setProperty("Tag", 1);
    ExcludeBtn = new QPushButton(QStringLiteral("E&xclude All"), this);
    ExcludeBtn->setProperty("Tag", 0);
    auto* sameGroup = new QGroupBox(
        QStringLiteral("Files are considered the same when they have the same:"), this);
    SameSizeCheck = new QCheckBox(QStringLiteral("Size"), sameGroup);
    SameDateCheck = new QCheckBox(QStringLiteral("Date and Time"), sameGroup);
    SameAttrCheck = new QCheckBox(QStringLiteral("Attributes"), sameGroup);
    SubfoldersCheck = new QCheckBox(QStringLiteral("Check all files in subfolders, too"), this);
    BtnSearch = new QPushButton(QStringLiteral("Search"), this);
    BtnSearch->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(SourceDir, 1);
    sourceRow->addWidget(BrowseBtn);
    auto* sameLayout = new QHBoxLayout(sameGroup);
    sameLayout->addWidget(SameSizeCheck);
    sameLayout->addWidget(SameDateCheck);
    sameLayout->addWidget(SameAttrCheck);
    auto* treeButtons = new QHBoxLayout;
    treeButtons->addWidget(IncludeBtn);
    treeButtons->addWidget(ExcludeBtn);
    treeButtons->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnSearch);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceLabel);
    layout->addLayout(sourceRow);
    layout->addWidget(new QLabel(QStringLiteral("Catalogs and disks to search:"), this));
    layout->addWidget(CatalogTree, 1);
    layout->addLayout(treeButtons);
    layout->addWidget(sameGroup);
    layout->addWidget(SubfoldersCheck);
    layout->addLayout(buttons);
    resize(420, 460);

    connect(BrowseBtn, &QPushButton::clicked, this, &TCheckFilesForm::BrowseBtnClick);
    connect(BtnSearch, &QPushButton::clicked, this, &TCheckFilesForm::BtnSearchClick);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(IncludeBtn, &QPushButton::clicked, this, [this] { IncludeExclude(true); });
    connect(ExcludeBtn, &QPushButton::clicked, this, [this] { IncludeExclude(false); });
    // The state image is the item's check box: a click on it toggles.
    connect(CatalogTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // Compares the box the user just set with the stored state and toggles only when they
        // differ; a csSome catalog counts as not checked, so a click on it checks it together with
        // all its disks.
        const bool checked = item->checkState(0) == Qt::Checked;
        if (checked != (State(item) == csChecked)) ToggleCatalogState(item);
    });
}

void TCheckFilesForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TCheckFilesForm::FormShow() {
    // Walks up from the selected node to its top-level catalog; that catalog's disks start checked
    // and all others unchecked.
    CurrentCatalog = hooks::SelectedNode();
    while (CurrentCatalog && CurrentCatalog->Parent())
        CurrentCatalog = CurrentCatalog->Parent();
    // Signals stay blocked while the tree is built, so the new items never reach the itemChanged
    // handler.
    QSignalBlocker block(CatalogTree);
    CatalogTree->clear();
    if (TTreeNodes* tree = CatalogHooks().Tree) {
        for (TTreeNode* catalog : tree->TopLevel()) {
            // Catalogs with no disks are left out.
            if (catalog->Count() == 0) continue;
            auto* top = new QTreeWidgetItem(QStringList{QString::fromStdString(catalog->Text())});
            top->setData(0, NodeRole, QVariant::fromValue(quintptr(catalog)));
            CatalogTree->addTopLevelItem(top);
            for (TTreeNode* disk : catalog->Children()) {
                auto* item =
                    new QTreeWidgetItem(top, QStringList{QString::fromStdString(disk->Text())});
                item->setData(0, NodeRole, QVariant::fromValue(quintptr(disk)));
                SetState(item, catalog == CurrentCatalog ? csChecked : csUnchecked);
            }
            // The catalog's state is set after its disks from the same test, so it matches them.
            SetState(top, catalog == CurrentCatalog ? csChecked : csUnchecked);
            top->setExpanded(true);
        }
    }
    // A folder already in the field is kept; only an empty field gets the program folder.
    if (SourceDir->text().isEmpty()) SourceDir->setText(ProgramFolder());
    UpdateButtons();
}

int TCheckFilesForm::State(const QTreeWidgetItem* item) {
    return item->data(0, StateRole).toInt();
}

TTreeNode* TCheckFilesForm::NodeOf(const QTreeWidgetItem* item) {
    // Reads back the pointer stored in FormShow; the node must still exist when it is used.
    return reinterpret_cast<TTreeNode*>(item->data(0, NodeRole).value<quintptr>());
}

void TCheckFilesForm::SetState(QTreeWidgetItem* item, int state) {
    // Blocking here makes every state change made in code silent, so the itemChanged handler never
    // toggles a second time.
    QSignalBlocker block(CatalogTree);
    item->setData(0, StateRole, state);
    item->setCheckState(0, state == csChecked ? Qt::Checked
                           : state == csSome  ? Qt::PartiallyChecked
                                              : Qt::Unchecked);
}

void TCheckFilesForm::ToggleCatalogState(QTreeWidgetItem* item) {
    // Any state other than csChecked becomes csChecked, and csChecked becomes csUnchecked.
    const int state = State(item) == csChecked ? csUnchecked : csChecked;
    SetState(item, state);
    if (!item->parent()) {
        // A catalog passes its new state to every disk.
        for (int i = 0; i < item->childCount(); ++i)
            SetState(item->child(i), state);
    } else {
        QTreeWidgetItem* catalog = item->parent();
        // A disk recomputes its catalog: with three disks of which one is checked, both flags end
        // up set and the catalog becomes csSome.
        bool anyChecked = false, anyUnchecked = false;
        for (int i = 0; i < catalog->childCount(); ++i)
            (State(catalog->child(i)) == csChecked ? anyChecked : anyUnchecked) = true;
        SetState(catalog, anyChecked && anyUnchecked ? csSome
                          : anyChecked               ? csChecked
                                                     : csUnchecked);
    }
    UpdateButtons();
}

void TCheckFilesForm::IncludeExclude(bool include) {
    for (int i = 0; i < CatalogTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* catalog = CatalogTree->topLevelItem(i);
        // The opposite state is set first so the toggle lands on the wanted one and carries it to
        // every disk: include sets csUnchecked, then the toggle makes the catalog and its disks
        // csChecked.
        SetState(catalog, include ? csUnchecked : csChecked);
        ToggleCatalogState(catalog);
    }
    UpdateButtons();
}

void TCheckFilesForm::UpdateButtons() {
    // Reads only catalog items, whose states ToggleCatalogState keeps in step with their disks.
    // Search needs at least one catalog that is not wholly unchecked.
    bool someNotChecked = false, someNotUnchecked = false;
    for (int i = 0; i < CatalogTree->topLevelItemCount(); ++i) {
        const int state = State(CatalogTree->topLevelItem(i));
        if (state != csChecked) someNotChecked = true;
        if (state != csUnchecked) someNotUnchecked = true;
    }
    IncludeBtn->setEnabled(someNotChecked);
    ExcludeBtn->setEnabled(someNotUnchecked);
    BtnSearch->setEnabled(someNotUnchecked);
}

bool TCheckFilesForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CatalogTree && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Space toggles the current item and is consumed, so the tree does not also process it.
        if (QTreeWidgetItem* item = CatalogTree->currentItem()) ToggleCatalogState(item);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TCheckFilesForm::ValidateSourceDir() {
    QString dir = SourceDir->text();
    // The final "/" is written back into the field, so whatever reads the field later gets the
    // same text.
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) {
        dir += QLatin1Char('/');
        SourceDir->setText(dir);
    }
    // An empty field is refused with the same warning.
    if (dir.isEmpty() || !MediaFolderExists(dir)) {
        MessageBox(QStringLiteral("Folder \"") + dir + QStringLiteral("\" does not exist!"),
                   QStringLiteral("Invalid folder"), TMsgIcon::Warning);
        return false;
    }
    return true;
}

void TCheckFilesForm::BrowseBtnClick() {
    const QString dir = SourceDir->text();
    // An unusable field is replaced by the program folder so the browser opens on an existing
    // path.
    if (dir.isEmpty() || !MediaFolderExists(dir)) SourceDir->setText(ProgramFolder());
    TBrowseFolderForm& browser = GetBrowseFolderForm();
    browser.setWindowTitle(QStringLiteral("Select location of files to check:"));
    // The shared browser is set up fully each time, since another caller may have left other modes
    // or a drive lock.
    browser.ReadOnlyMode = true;
    browser.ShowCustomCheck = false;
    browser.LockToDrive(QString());
    browser.DirTree->OpenPath(SourceDir->text());
    // 1 is the browser's OK result; a selected path of "?" leaves the field unchanged.
    if (RunModal(browser) == 1) {
        const QString path = browser.DirTree->GetSelectedPath();
        if (path != QLatin1String("?")) SourceDir->setText(path);
    }
}

void TCheckFilesForm::BtnSearchClick() {
    // The dialog stays open when the folder is refused.
    if (ValidateSourceDir()) done(1);
}
