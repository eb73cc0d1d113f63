/*
 * Implements three dialogs over the catalogs' categories and flag names, the global pointers
 * through which the program reaches them, and the calls that create, free and show them. The setup
 * dialog keeps one TCategoryBackup per open catalog, taken anew on each showing. The edits of the
 * catalog on show are handed to its backup with CommitCategories when another catalog is chosen or
 * OK is pressed. OK then purges removed categories and flags, unless a search runs; Cancel
 * restores every backup. The set dialog gathers a model from the chosen items, lets one category
 * and tristate flags be picked, and applies them with ApplySetCategory. The rename dialog serves
 * the setup dialog's Rename button.
 */
#include "mainwindow/CategoriesForm.h"

#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/MessageService.h"
#include "platform/gui/WindowPlaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// When assigned, this is called after the setup dialog closes with OK and after the set dialog's
// Apply.
std::function<void()> RepaintRecordLists;
// Each pointer is null until CreateCategoryForms runs and again after FreeCategoryForms; the show
// functions do nothing while their dialog is null.
TCategoriesForm* CategoriesForm = nullptr;
TRenameForm* RenameForm = nullptr;
TSetCatForm* SetCatForm = nullptr;

namespace {

// Each category row keeps its number in this role, so the number travels with the row however the
// list sorts it.
constexpr int NumberRole = Qt::UserRole;

// The length is passed explicitly, so the view need not end with a NUL.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Returns an empty string when the backup kept no name for the flag.
QString SavedFlagName(const TCategoryBackup& b, int flag) {
    const auto& name = b.SavedFlagNames[size_t(flag)];
    return name ? Utf8(*name) : QString();
}

} // namespace

// ---------------------------------------------------------------------------

TRenameForm::TRenameForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Rename Category"));
    setProperty("HelpContext", 11040); // F1 and What's This: the manual's topic
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("New category name:"), this));
    Edit = new QLineEdit(this);
    layout->addWidget(Edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Edit->setMinimumWidth(280);
    MakeFixedSize(this);
}

// ---------------------------------------------------------------------------

TCategoriesForm::TCategoriesForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Categories Setup"));
    setProperty("HelpContext", 11040); // F1 and What's This: the manual's topic
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* catalogLabel = new QLabel(QStringLiteral("C&atalog:"), this);
    top->addWidget(catalogLabel);
    CatalogCombo = new QComboBox(this);
    catalogLabel->setBuddy(CatalogCombo);
    CatalogCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CatalogCombo->setMinimumContentsLength(20);
    top->addWidget(CatalogCombo, 1);
    CopyBtn = new QToolButton(this);
    CopyBtn->setText(QStringLiteral("&Copy from"));
    CopyBtn->setToolTip(QStringLiteral("Copy categories from another catalog"));
    CopyBtn->setFocusPolicy(Qt::StrongFocus);
    CopyBtn->setProperty("HelpContext", 10706);
    CopyMenu = new QMenu(this);
    top->addWidget(CopyBtn);
    layout->addLayout(top);

    auto* categories = new QGroupBox(QStringLiteral("Categories"), this);
    auto* grid = new QGridLayout(categories);
    CategoryList = new QListWidget(categories);
    // Rows stay sorted by name, also after renames and additions, so a row index never stands for
    // a category number.
    CategoryList->setSortingEnabled(true);
    grid->addWidget(CategoryList, 0, 0, 4, 1);
    CategoryEdit = new QLineEdit(categories);
    CategoryEdit->setMaxLength(int(MaxNameBytes));
    grid->addWidget(CategoryEdit, 4, 0);
    AddBtn = new QPushButton(QStringLiteral("&Add"), categories);
    RenameBtn = new QPushButton(QStringLiteral("&Rename..."), categories);
    DeleteBtn = new QPushButton(QStringLiteral("&Delete"), categories);
    grid->addWidget(RenameBtn, 0, 1);
    grid->addWidget(DeleteBtn, 1, 1);
    grid->addWidget(AddBtn, 4, 1);
    grid->setRowStretch(3, 1);
    layout->addWidget(categories, 1);

    auto* flags = new QGroupBox(QStringLiteral("Flags"), this);
    auto* flagGrid = new QGridLayout(flags);
    // Three flags each get a name edit and a Remove All box; the lambdas capture the flag's index
    // for the handlers.
    for (int i = 0; i < 3; ++i) {
        flagGrid->addWidget(new QLabel(QStringLiteral("Flag %1:").arg(i + 1), flags), i, 0);
        FlagEdit[i] = new QLineEdit(flags);
        FlagEdit[i]->setMaxLength(int(MaxNameBytes));
        flagGrid->addWidget(FlagEdit[i], i, 1);
        RemoveFlags[i] = new QCheckBox(QStringLiteral("Remove All"), flags);
        flagGrid->addWidget(RemoveFlags[i], i, 2);
        connect(FlagEdit[i], &QLineEdit::editingFinished, this, [this, i] { FlagEditExit(i); });
        connect(RemoveFlags[i], &QCheckBox::clicked, this, [this, i] { RemoveFlagsClick(i); });
    }
    layout->addWidget(flags);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    CancelBtn = buttons->button(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // activated fires only on a user's choice, not on setCurrentIndex, which is why FormShow calls
    // CatalogComboChange itself.
    connect(CatalogCombo, &QComboBox::activated, this, [this] { CatalogComboChange(); });
    connect(CopyBtn, &QToolButton::clicked, this,
            [this] { CopyMenu->exec(CopyBtn->mapToGlobal(QPoint(0, CopyBtn->height()))); });
    connect(CategoryEdit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(CategoryList, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
    connect(CategoryList, &QListWidget::itemDoubleClicked, this, [this] { RenameBtnClick(); });
    connect(AddBtn, &QPushButton::clicked, this, &TCategoriesForm::AddBtnClick);
    connect(RenameBtn, &QPushButton::clicked, this, &TCategoriesForm::RenameBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TCategoriesForm::DeleteBtnClick);
    CategoryEdit->installEventFilter(this);
    resize(440, 460);
}

bool TCategoriesForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter adds while the name is being typed, and closes otherwise.
    if (watched == CategoryEdit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool typing = event->type() == QEvent::FocusIn;
        AddBtn->setDefault(typing);
        OKBtn->setDefault(!typing);
    }
    // The event is never consumed here.
    return QDialog::eventFilter(watched, event);
}

void TCategoriesForm::FormShow() {
    // Every showing starts a fresh round: state is reset, and a backup is taken of each top-level
    // catalog node, while other top-level nodes are skipped.
    EditsPending = false;
    m_committed = false;
    FlagHandlersEnabled = true;
    m_current = -1;
    CategoryEdit->clear();
    CopyMenu->clear();
    CatalogCombo->clear();
    m_backups.clear();
    if (Tree)
        for (TTreeNode* node : Tree->TopLevel()) {
            if (!node->Data || ItemKind(node->Data->KindFlags) != ikCatalog) continue;
            // The backup's index is stored as the data of both the combo item and the copy-menu
            // action, so either one leads back to the same backup.
            const int index = int(m_backups.size());
            QAction* item = CopyMenu->addAction(Utf8(node->Text()));
            item->setProperty("Tag", index);
            connect(item, &QAction::triggered, this,
                    [this, index] { CopyFromCatalogClick(index); });
            m_backups.push_back(MakeCategoryBackup(node));
            CatalogCombo->addItem(Utf8(node->Text()), index);
        }
    // The catalog above InitialCatalog is preselected. With no match, or no InitialCatalog, the
    // first catalog is.
    const TTreeNode* initial = InitialCatalog ? CatalogNodeOf(InitialCatalog) : nullptr;
    int selected = 0;
    for (size_t i = 0; i < m_backups.size(); ++i)
        if (m_backups[i].CatalogNode == initial) selected = int(i);
    // Copying needs a second catalog to copy from.
    CopyBtn->setEnabled(m_backups.size() > 1);
    // With no catalog at all, the combo shows nothing, m_current stays -1, and UpdateControls
    // disables the name edit.
    CatalogCombo->setCurrentIndex(m_backups.empty() ? -1 : selected);
    CatalogComboChange();
    if (CategoryEdit->isEnabled()) CategoryEdit->setFocus();
    // This is set last: until a round is set up, done() treats a close as a plain QDialog close.
    m_shown = true;
}

int TCategoriesForm::exec() {
    // FormShow runs before every exec, so the round's backups match the catalogs that are open
    // now.
    FormShow();
    return QDialog::exec();
}

void TCategoriesForm::CatalogComboChange() {
    // Pending edits are committed while m_current still names the catalog they belong to; only
    // then is the list refilled from the new choice.
    if (EditsPending) CommitCatalogEdits();
    const int index = CatalogCombo->currentIndex();
    m_current = index >= 0 ? CatalogCombo->itemData(index).toInt() : -1;
    CategoryList->clear();
    // RemoveFlagsClick returns at once while FlagHandlersEnabled is false; it is switched back on
    // once the controls are filled.
    FlagHandlersEnabled = false;
    for (int i = 0; i < 3; ++i) {
        FlagEdit[i]->clear();
        RemoveFlags[i]->setChecked(false);
        RemoveFlags[i]->setEnabled(false);
    }
    if (m_current >= 0) {
        const TCategoryBackup& b = m_backups[size_t(m_current)];
        // The rows are read from the catalog record the backup points to.
        for (const TCategory& c : b.Catalog->Categories) {
            auto* item = new QListWidgetItem(Utf8(c.Name));
            item->setData(NumberRole, int(c.Number));
            CategoryList->addItem(item);
        }
        for (int i = 0; i < 3; ++i) {
            const char* name = b.Catalog->FlagNames[i];
            FlagEdit[i]->setText(name ? QString::fromUtf8(name) : QString());
            // A flag named when the round began keeps its box after its
            // name was deleted, so that a later write-back keeps the removal.
            const bool named = (name && *name) || b.SavedFlagNames[size_t(i)];
            // Remove All is offered only for a flag that has a name now or had one when the round
            // began.
            RemoveFlags[i]->setEnabled(named);
            RemoveFlags[i]->setChecked(named && b.RemoveFlag[size_t(i)]);
        }
    }
    FlagHandlersEnabled = true;
    UpdateControls();
}

std::vector<int> TCategoriesForm::ListNumbers() const {
    // Collects the numbers of all rows, new ones with their NewCategoryMark.
    std::vector<int> numbers;
    for (int i = 0; i < CategoryList->count(); ++i)
        numbers.push_back(CategoryList->item(i)->data(NumberRole).toInt());
    return numbers;
}

void TCategoriesForm::CommitCatalogEdits() {
    // With no catalog on show there is nothing to commit.
    if (m_current < 0) return;
    std::vector<TCategoryListEntry> list;
    for (int i = 0; i < CategoryList->count(); ++i)
        list.push_back(
            {CategoryList->item(i)->text(), CategoryList->item(i)->data(NumberRole).toInt()});
    std::array<QString, 3> names;
    std::array<bool, 3> remove{};
    for (int i = 0; i < 3; ++i) {
        names[size_t(i)] = FlagEdit[i]->text();
        remove[size_t(i)] = RemoveFlags[i]->isChecked();
    }
    // The rows' names and numbers, the three flag names and the remove boxes are handed over
    // together. m_committed then makes Cancel ask before discarding, even when nothing is pending
    // any more.
    CommitCategories(m_backups[size_t(m_current)], list, names, remove);
    EditsPending = false;
    m_committed = true;
}

void TCategoriesForm::UpdateControls() {
    // At MaxCategories rows the edit shows a notice instead of a name and is disabled. Once a row
    // is deleted, the next call clears the notice.
    const bool full = CategoryList->count() >= MaxCategories;
    if (full) {
        CategoryEdit->setEnabled(false);
        CategoryEdit->setText(QStringLiteral("(max. number of categories reached)"));
    } else if (!CategoryEdit->isEnabled()) {
        CategoryEdit->setEnabled(true);
        CategoryEdit->clear();
    }
    const bool catalog = m_current >= 0;
    // With no catalog on show the edit is disabled as well; AddBtn needs an enabled edit that
    // holds text.
    CategoryEdit->setEnabled(!full && catalog);
    AddBtn->setEnabled(CategoryEdit->isEnabled() && !CategoryEdit->text().isEmpty());
    const bool selected = CategoryList->currentItem() != nullptr;
    RenameBtn->setEnabled(selected);
    DeleteBtn->setEnabled(selected);
}

void TCategoriesForm::AddCategory(const QString& name) {
    // The new row gets the lowest free number among the rows, plus NewCategoryMark. A result of 0
    // means no number is free, and nothing is added.
    const int number = LowestFreeCategoryNumber(ListNumbers());
    if (number == 0) return;
    auto* item = new QListWidgetItem(name);
    item->setData(NumberRole, number + NewCategoryMark);
    CategoryList->addItem(item);
}

void TCategoriesForm::AddBtnClick() {
    const QString name = CategoryEdit->text();
    // Nothing is added from an empty or disabled edit, or into a full list.
    if (name.isEmpty() || !CategoryEdit->isEnabled() || CategoryList->count() >= MaxCategories)
        return;
    AddCategory(name);
    CategoryEdit->clear();
    // Focus goes back to the edit, which keeps Add as the default button, so several names can be
    // typed one after another.
    CategoryEdit->setFocus();
    EditsPending = true;
    UpdateControls();
}

void TCategoriesForm::RenameBtnClick() {
    QListWidgetItem* item = CategoryList->currentItem();
    // The shared RenameForm must exist. An unchanged name leaves nothing pending.
    if (!item || !RenameForm) return;
    RenameForm->Edit->setText(item->text());
    RenameForm->Edit->selectAll();
    if (RenameForm->exec() != QDialog::Accepted) return;
    const QString text = RenameForm->Edit->text();
    if (text == item->text()) return;
    item->setText(text);
    // The renamed row may move in the sorted list, so it is made current again.
    CategoryList->sortItems();
    CategoryList->setCurrentItem(item);
    EditsPending = true;
}

void TCategoriesForm::DeleteBtnClick() {
    const int row = CategoryList->currentRow();
    if (row < 0 || m_current < 0) return;
    const int number = CategoryList->item(row)->data(NumberRole).toInt();
    // A number that carries NewCategoryMark, as AddCategory gives, is deleted without the warning;
    // any other number needs a Yes.
    if (!(number & NewCategoryMark) &&
        MessageBox(QStringLiteral("Deleting this category may affect data already in the\r"
                                  "catalog. All references to this category will be removed.\r\r"
                                  "Are you sure you want to delete this category?"),
                   QStringLiteral("Warning"), TMsgIcon::Warning, mbYesNo) != mrYes)
        return;
    delete CategoryList->takeItem(row);
    // The removed number is recorded on the current catalog's backup.
    m_backups[size_t(m_current)].MarkRemoved(number);
    // Selection stays on the same row index, or moves to the new last row: deleting row 4 of 5
    // leaves 4 rows and selects row 3.
    if (CategoryList->count() > 0)
        CategoryList->setCurrentRow(std::min(row, CategoryList->count() - 1));
    EditsPending = true;
    UpdateControls();
}

void TCategoriesForm::SetRemoveBox(int flag, bool checked) {
    // The box changes with the flag handlers switched off.
    FlagHandlersEnabled = false;
    RemoveFlags[flag]->setChecked(checked);
    FlagHandlersEnabled = true;
}

void TCategoriesForm::FlagEditExit(int flag) {
    if (m_current < 0) return;
    const TCategoryBackup& b = m_backups[size_t(m_current)];
    const char* current = b.Catalog->FlagNames[flag];
    const QString text = FlagEdit[flag]->text();
    // Any difference from the catalog's current name marks the edits as pending.
    if (text != (current ? QString::fromUtf8(current) : QString())) EditsPending = true;
    const QString saved = SavedFlagName(b, flag);
    // Emptying a flag that had a name at the round's start, while its Remove All box is clear,
    // asks first. Yes enables and checks the box; No puts the saved name back.
    if (text.isEmpty() && !saved.isEmpty() && !RemoveFlags[flag]->isChecked()) {
        if (MessageBox(
                QStringLiteral("You have deleted flag that may have references in the catalog.\r"
                               "All references to this flag will be removed from catalog.\r\r"
                               "Are you really sure you want to delete flag?"),
                QStringLiteral("Warning"), TMsgIcon::Warning, mbYesNo) == mrYes) {
            RemoveFlags[flag]->setEnabled(true);
            SetRemoveBox(flag, true);
        } else {
            FlagEdit[flag]->setText(saved);
        }
    }
}

void TCategoriesForm::RemoveFlagsClick(int flag) {
    if (!FlagHandlersEnabled || m_current < 0) return;
    const QString saved = SavedFlagName(m_backups[size_t(m_current)], flag);
    // Checking the box needs a saved name and a Yes; otherwise the box is unchecked again.
    // Unchecking is undone for a flag whose name is now empty but had one at the round's start.
    // Any other uncheck just leaves edits pending.
    if (RemoveFlags[flag]->isChecked()) {
        if (saved.isEmpty() ||
            MessageBox(
                QStringLiteral("Checking this box will remove all references to selected flag\r"
                               "from the catalog. This may cause losing some data.\r\r"
                               "Are you really sure you want to do this?"),
                QStringLiteral("Warning"), TMsgIcon::Warning, mbYesNo) != mrYes) {
            SetRemoveBox(flag, false);
            return;
        }
        EditsPending = true;
    } else if (FlagEdit[flag]->text().isEmpty() && !saved.isEmpty()) {
        // A deleted flag always loses its references.
        SetRemoveBox(flag, true);
        EditsPending = true;
    } else {
        EditsPending = true;
    }
}

void TCategoriesForm::CopyFromCatalogClick(int catalogIndex) {
    // Copying from an unknown index, or from the catalog on show, does nothing.
    if (catalogIndex < 0 || size_t(catalogIndex) >= m_backups.size() || catalogIndex == m_current)
        return;
    const TCatalogRecord* source = m_backups[size_t(catalogIndex)].Catalog;
    if (source->Categories.empty()) {
        MessageBox(QStringLiteral("There are no categories defined in the selected catalog."),
                   QStringLiteral("Information"), TMsgIcon::Information);
        return;
    }
    size_t looked = 0;
    // Names already in the list (exact match) are skipped, and the loop stops when the list is
    // full, which leaves looked below the source's count. For example, with one free slot and two
    // new source names, the first is added, the loop breaks at the second, and the message
    // follows.
    for (; looked < source->Categories.size(); ++looked) {
        const QString name = Utf8(source->Categories[looked].Name);
        if (!CategoryList->findItems(name, Qt::MatchExactly).isEmpty()) continue;
        if (CategoryList->count() >= MaxCategories) break;
        AddCategory(name);
    }
    // Edits count as pending even when every name was already there.
    EditsPending = true;
    UpdateControls();
    if (looked < source->Categories.size())
        MessageBox(QStringLiteral("There was not enough room for all categories."),
                   QStringLiteral("Information"), TMsgIcon::Information);
}

void TCategoriesForm::done(int result) {
    // A close before FormShow has run is a plain close.
    if (!m_shown) {
        QDialog::done(result);
        return;
    }
    if (result == QDialog::Accepted) {
        // The edits of the catalog on show are committed before any backup is asked whether it
        // needs a purge.
        if (EditsPending) CommitCatalogEdits();
        bool purge = false;
        for (const TCategoryBackup& b : m_backups)
            purge |= b.NeedsPurge();
        // While a search runs the dialog stays open with every change kept, so the user can stop
        // the search and press OK again.
        if (purge && SearchInProgress()) {
            MessageBox(QStringLiteral("Categories and flags cannot be removed from the items while "
                                      "a search is running.\r\rStop the search and try again."),
                       QStringLiteral("Categories Setup"), TMsgIcon::Information);
            return;
        }
        // Only the backups that need a purge are purged.
        for (const TCategoryBackup& b : m_backups)
            if (b.NeedsPurge()) PurgeRemovedReferences(b);
        if (RepaintRecordLists) RepaintRecordLists();
    } else {
        // Cancel asks only when something was edited in this round; No keeps the dialog open with
        // its edits.
        if ((EditsPending || m_committed) &&
            MessageBox(QStringLiteral("Do you really want to discard all changes?"),
                       QStringLiteral("Discard Changes?"), TMsgIcon::Question, mbYesNo) != mrYes)
            return;
        // RestoreCategoryBackup runs for every backup, changed or not.
        for (const TCategoryBackup& b : m_backups)
            RestoreCategoryBackup(b);
    }
    // Either way the round ends here: the backups are dropped and the state is reset, so the next
    // exec starts afresh.
    m_backups.clear();
    m_current = -1;
    EditsPending = false;
    m_committed = false;
    m_shown = false;
    CopyMenu->clear();
    // An existing search window rebuilds its scope after every completed close.
    if (hooks::SearchWindowExists()) hooks::RebuildSearchScope();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------

TSetCatForm::TSetCatForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Set Categories and Flags"));
    setProperty("HelpContext", 5019); // F1 and What's This: the manual's topic
    auto* layout = new QVBoxLayout(this);
    HeadLabel = new QLabel(this);
    layout->addWidget(HeadLabel);
    auto* lists = new QHBoxLayout;
    auto* catBox = new QGroupBox(QStringLiteral("Category"), this);
    auto* catLayout = new QVBoxLayout(catBox);
    CategoryList = new QListWidget(catBox);
    catLayout->addWidget(CategoryList);
    auto* flagBox = new QGroupBox(QStringLiteral("Flags"), this);
    auto* flagLayout = new QVBoxLayout(flagBox);
    FlagsList = new QListWidget(flagBox);
    flagLayout->addWidget(FlagsList);
    lists->addWidget(catBox, 3);
    lists->addWidget(flagBox, 2);
    layout->addLayout(lists, 1);
    WarningLabel =
        new QLabel(QStringLiteral("* Category or flag is not available for all items"), this);
    layout->addWidget(WarningLabel);
    auto* buttons = new QDialogButtonBox(this);
    // Apply has the accept role, but the box's accepted signal is not connected: only
    // ApplyBtnClick closes with accept, after its own checks.
    ApplyBtn = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(ApplyBtn, &QPushButton::clicked, this, &TSetCatForm::ApplyBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CategoryList, &QListWidget::itemChanged, this, &TSetCatForm::ItemChanged);
    connect(FlagsList, &QListWidget::itemChanged, this, &TSetCatForm::ItemChanged);
    resize(460, 340);
}

bool TSetCatForm::FormActivate() {
    // m_filling makes ItemChanged ignore the check states set while the lists are filled.
    m_filling = true;
    DefineNow = false;
    CategoryList->clear();
    FlagsList->clear();
    // The model gathered from Items is kept for ApplyBtnClick, which applies the choices to it.
    m_model = GatherSetCategory(Items);
    // An entry not available for every item gets the "* " prefix that WarningLabel explains.
    const auto mark = [](const TSetCatEntry& e) { return e.Partial ? "* " + e.Name : e.Name; };
    for (size_t i = 0; i < m_model.Categories.size(); ++i) {
        // The first category entry never gets the mark. The entry at CommonCategory starts
        // checked.
        auto* item =
            new QListWidgetItem(i == 0 ? m_model.Categories[i].Name : mark(m_model.Categories[i]));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(int(i) == m_model.CommonCategory ? Qt::Checked : Qt::Unchecked);
        CategoryList->addItem(item);
    }
    for (size_t i = 0; i < m_model.Flags.size(); ++i) {
        auto* item = new QListWidgetItem(mark(m_model.Flags[i]));
        const int state = m_model.FlagStates[i];
        // Grayed (each item keeps its own) is offered where the items
        // differ; elsewhere a click simply checks or unchecks.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                       (state == fsGrayed ? Qt::ItemIsUserTristate : Qt::NoItemFlags));
        item->setCheckState(state == fsChecked  ? Qt::Checked
                            : state == fsGrayed ? Qt::PartiallyChecked
                                                : Qt::Unchecked);
        FlagsList->addItem(item);
    }
    WarningLabel->setVisible(m_model.AnyPartial());
    const int count = int(m_model.Items.size());
    // One item reads "1 selected item"; two or more add the s.
    HeadLabel->setText("Changing Categories and Flags for " + QString::number(count) +
                       " selected item" + (count >= 2 ? "s" : ""));
    // A category list holding only its first entry counts as having no categories. It is then
    // replaced by a disabled notice row.
    const bool noCategories = m_model.Categories.size() <= 1;
    const bool noFlags = m_model.Flags.empty();
    CategoryList->setEnabled(!noCategories);
    if (noCategories) {
        CategoryList->clear();
        CategoryList->addItem(QStringLiteral("(No categories are defined)"));
    }
    FlagsList->setEnabled(!noFlags);
    if (noFlags) FlagsList->addItem(QStringLiteral("(No flags are defined)"));
    // Apply stays off until a check changes.
    ApplyBtn->setEnabled(false);
    m_filling = false;
    // With neither categories nor flags, the dialog is not shown: the answer goes to DefineNow,
    // and false makes exec return Rejected.
    if (noCategories && noFlags) {
        DefineNow =
            MessageBox(QStringLiteral("There are no categories or flags defined in any\r"
                                      "catalog where selected items are from.\r\r"
                                      "Would you like to define categories and flags now?"),
                       QStringLiteral("No Data Defined"), TMsgIcon::Information, mbYesNo) == mrYes;
        return false;
    }
    return true;
}

int TSetCatForm::exec() {
    if (!FormActivate()) return QDialog::Rejected;
    return QDialog::exec();
}

void TSetCatForm::ItemChanged(QListWidgetItem* item) {
    if (m_filling) return;
    // Unchecking the other rows emits itemChanged again, and m_filling turns those calls away, so
    // at most one category stays checked.
    m_filling = true;
    // At most one category is checked.
    if (item->listWidget() == CategoryList && item->checkState() == Qt::Checked)
        for (int i = 0; i < CategoryList->count(); ++i)
            if (CategoryList->item(i) != item) CategoryList->item(i)->setCheckState(Qt::Unchecked);
    m_filling = false;
    ApplyBtn->setEnabled(true);
}

void TSetCatForm::ApplyBtnClick() {
    // Only a change that covers more than one item asks for confirmation.
    if (m_model.Items.size() > 1 &&
        MessageBox(QStringLiteral("Are you sure you want to change settings about\r"
                                  "category and flags for all selected items?"),
                   QStringLiteral("Apply Changes"), TMsgIcon::Question, mbYesNo) != mrYes)
        return;
    int category = -1;
    // category stays -1 when the list is disabled or no row is checked.
    if (CategoryList->isEnabled())
        for (int i = 0; i < CategoryList->count(); ++i)
            if (CategoryList->item(i)->checkState() == Qt::Checked) category = i;
    std::vector<int> flags;
    // Each flag row maps to fsChecked, fsUnchecked or fsGrayed; a disabled list gives no entries
    // at all.
    if (FlagsList->isEnabled())
        for (int i = 0; i < FlagsList->count(); ++i) {
            const Qt::CheckState s = FlagsList->item(i)->checkState();
            flags.push_back(s == Qt::Checked     ? fsChecked
                            : s == Qt::Unchecked ? fsUnchecked
                                                 : fsGrayed);
        }
    ApplySetCategory(m_model, category, flags);
    if (RepaintRecordLists) RepaintRecordLists();
    accept();
}

// ---------------------------------------------------------------------------

void CreateCategoryForms(QWidget* parent, TTreeNodes* tree) {
    // Each dialog is created only once, but the tree pointer is set anew on every call.
    if (!CategoriesForm) CategoriesForm = new TCategoriesForm(parent);
    CategoriesForm->Tree = tree;
    if (!SetCatForm) SetCatForm = new TSetCatForm(parent);
    if (!RenameForm) RenameForm = new TRenameForm(parent);
}

void FreeCategoryForms() {
    // The pointers are cleared after deletion, so later show calls do nothing.
    delete CategoriesForm;
    delete SetCatForm;
    delete RenameForm;
    CategoriesForm = nullptr;
    SetCatForm = nullptr;
    RenameForm = nullptr;
}

bool ShowCategoriesDialog(TTreeNode* catalog) {
    // Returns false when the dialog does not exist or was not closed with OK.
    if (!CategoriesForm) return false;
    CategoriesForm->InitialCatalog = catalog;
    return CategoriesForm->exec() == QDialog::Accepted;
}

void ShowSetCategoryDialog(const std::vector<TItemHeader*>& items) {
    // An empty selection shows nothing.
    if (!SetCatForm || items.empty()) return;
    SetCatForm->Items = items;
    // After the user chooses to define categories, the setup dialog opens on the first item's
    // catalog. OK there reopens the set dialog, which gathers its model again; any other outcome
    // ends the loop.
    for (;;) {
        SetCatForm->exec();
        if (!SetCatForm->DefineNow) break;
        if (!ShowCategoriesDialog(CatalogNodeOfItem(items.front()))) break;
    }
}
