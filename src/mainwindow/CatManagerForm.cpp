/*
 * A dialog for managing disks between open catalogs. Two combo boxes each pick a top-level catalog
 * node, and the list under each shows that catalog's disks, with each item holding its tree-node
 * pointer. The list that last took focus is ActiveList: Move, Copy, Rename, Delete and Properties
 * act on its selection, and a move or copy goes to the catalog picked on the other side. Dragging
 * selected disks onto the partner list ends in the same move as the Move button, started only once
 * the drag's event loop has returned. Move, copy and delete clear the lists that may hold affected
 * nodes before the tree changes, and refill them afterwards.
 */
#include "mainwindow/CatManagerForm.h"

#include "components/CatalogTreeView.h"
#include "components/ListSelection.h"
#include "core/CatalogClose.h"
#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/ItemCompare.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/CatManager.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/EditForm.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainForm.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

// The single dialog instance, made on demand by EnsureCatManagerForm; the destructor resets it to
// null so that a later call builds a new one.
TCatManagerForm* CatManagerForm = nullptr;

namespace {

// The drag carries nothing itself: the partner list reads the selection.
const QString DiskDragFormat = QStringLiteral("application/x-cartovane-manager-disks");

// Each list item keeps its disk's TTreeNode pointer under this role as a quintptr, and NodeAt
// casts it back.
constexpr int NodeRole = Qt::UserRole;

uint8_t KindOf(const TTreeNode* node) {
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

QString NameOf(const TTreeNode* node) {
    return ShownName(node->Text());
}

// One disk picture, or two for several disks.
QPixmap DragPicture(const QWidget* widget, int count) {
    // The drive icon from the current style; a drag of several disks shows two copies, offset by
    // eight pixels on a 32 by 32 transparent picture.
    const QPixmap disk = widget->style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(24, 24);
    if (count <= 1) return disk;
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawPixmap(8, 8, disk);
    painter.drawPixmap(0, 0, disk);
    return picture;
}

} // namespace

// ---------------------------------------------------------------------------
// TDragDropListBox

TDragDropListBox::TDragDropListBox(QWidget* parent) : QListWidget(parent) {
    // Extended selection lets several disks be moved, copied, renamed or deleted at once.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    // Drops in an item view arrive at its viewport, so the viewport has to accept them as well as
    // the widget.
    viewport()->setAcceptDrops(true);
}

TTreeNode* TDragDropListBox::NodeAt(int row) const {
    // item() gives null for a row out of range, and then the result is null rather than a cast of
    // a missing value.
    const QListWidgetItem* entry = item(row);
    return entry ? reinterpret_cast<TTreeNode*>(entry->data(NodeRole).value<quintptr>()) : nullptr;
}

std::vector<TTreeNode*> TDragDropListBox::SelectedNodes() const {
    std::vector<TTreeNode*> nodes;
    // Nodes come back in row order, which is the catalog's child order after FillList; DeleteDisks
    // walks them in reverse.
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected()) nodes.push_back(NodeAt(row));
    return nodes;
}

void TDragDropListBox::AddNode(TTreeNode* node) {
    auto* entry = new QListWidgetItem(NameOf(node), this);
    entry->setData(NodeRole, QVariant::fromValue(quintptr(node)));
}

void TDragDropListBox::mousePressEvent(QMouseEvent* event) {
    // A press always drops any earlier armed state, so a stale press position never starts a drag.
    m_armed = false;
    if (event->button() == Qt::LeftButton) {
        const QListWidgetItem* entry = itemAt(event->position().toPoint());
        // Only a press on an item that is already selected is held back. Letting the base class
        // handle it would cut a multiple selection down to that one item before the drag could
        // carry it.
        if (entry && entry->isSelected() && (!CanDrag || CanDrag())) {
            // Held back: a press that does not become a drag is replayed as
            // an ordinary click on release.
            m_armed = true;
            m_pressPos = event->position().toPoint();
            setFocus(Qt::MouseFocusReason);
            return;
        }
    }
    QListWidget::mousePressEvent(event);
}

void TDragDropListBox::mouseMoveEvent(QMouseEvent* event) {
    // The drag starts once the pointer has travelled the platform's drag distance (Manhattan
    // length) with the left button still down. Until then moves are swallowed, so the base class
    // does not start a rubber-band selection.
    if (m_armed && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - m_pressPos).manhattanLength() >=
            QApplication::startDragDistance()) {
            m_armed = false;
            StartDrag();
        }
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void TDragDropListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (m_armed) {
        m_armed = false;
        // The held-back press is rebuilt at its first position, using the release's global
        // position and modifiers, so the base class selects as an ordinary click would have; the
        // release then follows it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(m_pressPos), event->globalPosition(),
                          Qt::LeftButton, Qt::LeftButton, event->modifiers());
        QListWidget::mousePressEvent(&press);
    }
    QListWidget::mouseReleaseEvent(event);
}

void TDragDropListBox::StartDrag() {
    // The drag payload is empty and only names the format: the partner learns nothing from it, and
    // the move reads this list's selection afterwards.
    const int selected = int(SelectedNodes().size());
    if (selected == 0 || !Partner) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(DiskDragFormat, QByteArray());
    drag->setMimeData(data);
    drag->setPixmap(DragPicture(this, selected));
    m_dropped = false;
    // exec blocks until the drag ends. During that time, the partner's dropEvent sets m_dropped on
    // this list, since the partners point at each other.
    drag->exec(Qt::MoveAction);
    // The move runs once the drag has ended, outside its event loop.
    if (m_dropped) {
        m_dropped = false;
        // The move runs only after exec returns; the form's slot for this signal first makes this
        // list the active one.
        emit DroppedOnPartner();
    }
}

bool TDragDropListBox::AcceptsDrag(const QDropEvent* event) const {
    // A drop is taken only from the partner list, only while this list is enabled, and only with
    // the manager's own format. Drags from other widgets or other applications are ignored.
    return Partner && event->source() == Partner && isEnabled() &&
           event->mimeData()->hasFormat(DiskDragFormat);
}

void TDragDropListBox::dragEnterEvent(QDragEnterEvent* event) {
    if (AcceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDragDropListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (AcceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDragDropListBox::dropEvent(QDropEvent* event) {
    if (!AcceptsDrag(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Marks the drag's source, not this list: StartDrag on the partner sees the flag once exec
    // returns.
    Partner->m_dropped = true;
}

void TDragDropListBox::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    // Focus decides which side the buttons act on: the form's slot for Entered sets ActiveList and
    // the arrow direction of Move and Copy.
    emit Entered();
}

// ---------------------------------------------------------------------------
// TCatManagerForm

TCatManagerForm* EnsureCatManagerForm(TMainForm& mainForm) {
    // The form is parented to the main window, so Qt deletes it with the main window.
    if (!CatManagerForm) CatManagerForm = new TCatManagerForm(mainForm, &mainForm);
    return CatManagerForm;
}

void InstallCatalogManager(TMainForm& mainForm) {
    TCatManagerForm* form = EnsureCatManagerForm(mainForm);
    // The form only calls these hooks. Properties work needs item commands, and the button stays
    // disabled while PropertiesAvailable reports false.
    form->ShowProperties = [](TTreeNode* disk) {
        if (TItemCommands* commands = ItemCommands()) commands->ShowItemProperties(disk, nullptr);
    };
    form->PropertiesAvailable = [] {
        return ItemCommands() && bool(ItemWindowHooks().PropertiesDialog);
    };
    form->RefreshResultRows = [](TItemHeader* record) {
        if (const auto& refresh = ItemWindowHooks().RefreshResultRows) refresh(record);
    };
    // The main window reaches the manager through this hook, which runs the dialog modally with
    // exec.
    ItemWindowHooks().CatalogManager = [] {
        if (CatManagerForm) CatManagerForm->exec();
    };
    // The catalog manager hook has just been set, so the commands that depend on it are
    // re-evaluated.
    SyncItemCommandAvailability();
}

TCatManagerForm::TCatManagerForm(TMainForm& mainForm, QWidget* parent)
    : QDialog(parent), m_main(mainForm) {
    setObjectName(QStringLiteral("CatManagerForm"));
    setWindowTitle(QStringLiteral("Catalog Manager"));
    setProperty("HelpContext", 11030); // F1 and What's This: the manual's topic

    auto* label1 = new QLabel(QStringLiteral("First Catalog:"), this);
    auto* label2 = new QLabel(QStringLiteral("Second Catalog:"), this);
    CatalogCombo1 = new QComboBox(this);
    CatalogCombo2 = new QComboBox(this);
    CatalogCombo1->setProperty("Tag", 1);
    CatalogCombo2->setProperty("Tag", 2);
    label1->setBuddy(CatalogCombo1);
    label2->setBuddy(CatalogCombo2);
    DiskList1 = new TDragDropListBox(this);
    DiskList2 = new TDragDropListBox(this);
    DiskList1->setObjectName(QStringLiteral("DiskList1"));
    DiskList2->setObjectName(QStringLiteral("DiskList2"));
    // Partners are mutual: a drop accepted by one list sets the flag on the other, and each list
    // takes drags only from its partner.
    DiskList1->Partner = DiskList2;
    DiskList2->Partner = DiskList1;
    for (TDragDropListBox* list : {DiskList1, DiskList2})
        list->CanDrag = [this] { return DiskList2->isEnabled(); };
    ActiveList = DiskList1;

    MoveBtn = new QPushButton(QStringLiteral("Move >>"), this);
    CopyBtn = new QPushButton(QStringLiteral("Copy >>"), this);
    RenameBtn = new QPushButton(QStringLiteral("Rename..."), this);
    DeleteBtn = new QPushButton(QStringLiteral("Delete"), this);
    PropertiesBtn = new QPushButton(QStringLiteral("Properties..."), this);
    DoneBtn = new QPushButton(QStringLiteral("Done"), this);
    DoneBtn->setDefault(true);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(MoveBtn);
    buttons->addWidget(CopyBtn);
    buttons->addSpacing(12);
    buttons->addWidget(RenameBtn);
    buttons->addWidget(DeleteBtn);
    buttons->addWidget(PropertiesBtn);
    buttons->addStretch(1);
    buttons->addWidget(DoneBtn);

    auto* grid = new QGridLayout;
    grid->addWidget(label1, 0, 0);
    grid->addWidget(label2, 0, 2);
    grid->addWidget(CatalogCombo1, 1, 0);
    grid->addWidget(CatalogCombo2, 1, 2);
    grid->addWidget(DiskList1, 2, 0);
    // The button column sits between the lists, in the combo row and the list row.
    grid->addLayout(buttons, 1, 1, 2, 1);
    grid->addWidget(DiskList2, 2, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(StatusBar);
    layout->setContentsMargins(8, 8, 8, 0);
    resize(600, 400);

    for (QComboBox* combo : {CatalogCombo1, CatalogCombo2})
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, combo] { ComboChange(combo); });
    for (TDragDropListBox* list : {DiskList1, DiskList2}) {
        connect(list, &TDragDropListBox::Entered, this, [this, list] { ListEnter(list); });
        // Selection changes update the buttons and status text directly. FillList blocks these
        // signals, so its callers do this themselves.
        connect(list, &QListWidget::itemSelectionChanged, this, [this] {
            UpdateButtons();
            UpdateStatusText();
        });
        // The signal comes from the list where the drag started. It becomes the active side, so
        // the move goes from it to its partner.
        connect(list, &TDragDropListBox::DroppedOnPartner, this, [this, list] {
            ListEnter(list);
            MoveOrCopyBtnClick(true);
        });
    }
    // Move and Copy call the same method; the flag chooses whether file records change owner and
    // whether the sources are deleted afterwards.
    connect(MoveBtn, &QPushButton::clicked, this, [this] { MoveOrCopyBtnClick(true); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { MoveOrCopyBtnClick(false); });
    connect(RenameBtn, &QPushButton::clicked, this, [this] { RenameBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(PropertiesBtn, &QPushButton::clicked, this, [this] { PropertiesBtnClick(); });
    connect(DoneBtn, &QPushButton::clicked, this, &QDialog::accept);
}

TCatManagerForm::~TCatManagerForm() {
    if (CatManagerForm == this) CatManagerForm = nullptr;
}

void TCatManagerForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

TTreeNode* TCatManagerForm::SelectedCatalog(const QComboBox* combo) const {
    // With no catalog picked the index is -1, and the result is null rather than a cast of an
    // empty variant.
    if (combo->currentIndex() < 0) return nullptr;
    return reinterpret_cast<TTreeNode*>(combo->currentData().value<quintptr>());
}

TDragDropListBox* TCatManagerForm::OtherList(const TDragDropListBox* list) const {
    return list == DiskList1 ? DiskList2 : DiskList1;
}

QComboBox* TCatManagerForm::ComboOf(const TDragDropListBox* list) const {
    return list == DiskList1 ? CatalogCombo1 : CatalogCombo2;
}

TDragDropListBox* TCatManagerForm::ListOf(const QComboBox* combo) const {
    return combo == CatalogCombo1 ? DiskList1 : DiskList2;
}

void TCatManagerForm::FormShow() {
    std::vector<TTreeNode*> catalogs;
    // Only top-level catalog nodes are offered; any other top-level nodes of the tree are skipped.
    if (TTreeNodes* tree = CatalogHooks().Tree)
        for (TTreeNode* node : tree->TopLevel())
            if (KindOf(node) == ikCatalog) catalogs.push_back(node);
    TTreeNode* current = CatalogNodeOf(hooks::SelectedNode());
    // The first combo opens on the catalog holding the main tree's selection, or else on the first
    // catalog.
    int first = catalogs.empty() ? -1 : 0;
    for (size_t i = 0; i < catalogs.size(); ++i)
        if (catalogs[i] == current) first = int(i);

    for (QComboBox* combo : {CatalogCombo1, CatalogCombo2}) {
        // Signals are blocked while the combos are rebuilt, so no ComboChange runs on half-filled
        // boxes; both lists are filled once at the end.
        const QSignalBlocker block(combo);
        combo->clear();
        for (TTreeNode* catalog : catalogs)
            combo->addItem(NameOf(catalog), QVariant::fromValue(quintptr(catalog)));
    }
    {
        const QSignalBlocker block1(CatalogCombo1), block2(CatalogCombo2);
        CatalogCombo1->setCurrentIndex(first);
        // The second combo picks a different catalog when there is one. For example, with three
        // catalogs and the current one at index 2, the first shows index 2 and the second index 0;
        // with one catalog the second stays at -1.
        CatalogCombo2->setCurrentIndex(catalogs.size() < 2 ? -1 : first == 0 ? 1 : 0);
    }
    ActiveList = DiskList1;
    DiskList1->setFocus(Qt::OtherFocusReason);
    ComboChange(CatalogCombo1);
    ComboChange(CatalogCombo2);
    // Focus and ActiveList go to the left list, so the buttons read "Move >>" and "Copy >>".
    ListEnter(DiskList1);
}

void TCatManagerForm::FillList(TDragDropListBox* list, TTreeNode* catalog) {
    // Blocked so that clearing and refilling do not emit a selection change for every item.
    // Callers update buttons and status afterwards.
    const QSignalBlocker block(list);
    list->clear();
    // A null or non-catalog node leaves the list empty. Only disk children are listed.
    if (KindOf(catalog) == ikCatalog)
        for (TTreeNode* disk : catalog->Children())
            if (KindOf(disk) == ikDisk) list->AddNode(disk);
    if (list->count() > 0) {
        // The first disk starts selected, so the buttons are usable at once.
        list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
}

void TCatManagerForm::ComboChange(QComboBox* combo) {
    FillList(ListOf(combo), SelectedCatalog(combo));
    UpdateButtons();
    UpdateStatusText();
}

void TCatManagerForm::RefillLists() {
    FillList(DiskList1, SelectedCatalog(CatalogCombo1));
    FillList(DiskList2, SelectedCatalog(CatalogCombo2));
    UpdateButtons();
    UpdateStatusText();
}

void TCatManagerForm::ListEnter(TDragDropListBox* list) {
    const bool left = list == DiskList1;
    MoveBtn->setText(left ? QStringLiteral("Move >>") : QStringLiteral("<< Move"));
    CopyBtn->setText(left ? QStringLiteral("Copy >>") : QStringLiteral("<< Copy"));
    ActiveList = list;
    UpdateButtons();
    UpdateStatusText();
}

void TCatManagerForm::UpdateButtons() {
    // Two entries in the first combo mean two catalogs, since both combos hold the same list of
    // catalogs.
    const bool two = CatalogCombo1->count() > 1;
    CatalogCombo2->setEnabled(two);
    DiskList2->setEnabled(two);
    // A list that cannot be used looks like the buttons around it.
    QPalette palette = DiskList2->palette();
    palette.setBrush(QPalette::Base, two ? this->palette().brush(QPalette::Base)
                                         : this->palette().brush(QPalette::Button));
    DiskList2->setPalette(palette);

    // The actions depend on the active list being enabled and having a selection; a disabled
    // second list never enables them.
    const bool selected =
        ActiveList && ActiveList->isEnabled() && !ActiveList->selectedItems().isEmpty();
    DeleteBtn->setEnabled(selected);
    RenameBtn->setEnabled(selected);
    PropertiesBtn->setEnabled(selected && ShowProperties &&
                              (!PropertiesAvailable || PropertiesAvailable()));
    TTreeNode* one = SelectedCatalog(CatalogCombo1);
    TTreeNode* other = SelectedCatalog(CatalogCombo2);
    // Moving and copying need two different catalogs picked. Both sides may show the same catalog,
    // and then only Rename, Delete and Properties work.
    const bool apart = two && one && other && one != other;
    MoveBtn->setEnabled(selected && apart);
    CopyBtn->setEnabled(selected && apart);
}

QString TCatManagerForm::StatusText() const {
    if (!ActiveList) return {};
    int64_t total = 0, selectedTotal = 0;
    int selected = 0;
    // Capacities are summed over the disk rows only, both for the whole list and for its selected
    // rows; the disk count is the row count.
    for (int row = 0; row < ActiveList->count(); ++row) {
        const TTreeNode* node = ActiveList->NodeAt(row);
        if (KindOf(node) != ikDisk) continue;
        const int64_t capacity =
            GetDiskSpace(static_cast<const TDiskRecord*>(node->Data), dsCapacity);
        total = SaturatingAdd(total, capacity);
        if (ActiveList->item(row)->isSelected()) {
            ++selected;
            selectedTotal = SaturatingAdd(selectedTotal, capacity);
        }
    }
    return QString::number(ActiveList->count()) + QStringLiteral(" disks, total capacity ") +
           FormatSize(double(total) / 10000.0) + QStringLiteral(" (") + QString::number(selected) +
           QStringLiteral(" selected, ") + FormatSize(double(selectedTotal) / 10000.0) +
           QStringLiteral(")");
}

void TCatManagerForm::UpdateStatusText() {
    StatusBar->showMessage(StatusText());
}

bool TCatManagerForm::RefuseWhileSearching(const QString& text, const QString& caption) {
    // Returns true after telling the user, so callers return at once. With no search running it
    // returns false and shows nothing.
    if (!SearchInProgress()) return false;
    MessageBox(text + QStringLiteral("\rPlease cancel the search or wait for search to finish."),
               caption, TMsgIcon::Information);
    return true;
}

void TCatManagerForm::SortCatalog(TTreeNode* catalog) {
    TSortHooks sortHooks;
    // Sorting goes through the main tree widget, so its rows follow the new child order of the
    // catalog.
    sortHooks.SortNodeChildren = [this](TTreeNode* node,
                                        const std::function<int(TTreeNode*, TTreeNode*)>& less) {
        m_main.DBTree->SortChildren(node, less);
    };
    SortTreeChildren(m_main.SortState, sortHooks, catalog);
}

void TCatManagerForm::MoveOrCopyBtnClick(bool move) {
    // Move and Copy are enabled under the same condition, so checking the Move button covers both.
    // This also guards the drop path, which calls this directly.
    if (!MoveBtn->isEnabled()) return;
    // A copy adds records to a catalog that the search may be walking.
    if (RefuseWhileSearching(
            QStringLiteral("Sorry, updating catalog is not possible while search is in progress."),
            QStringLiteral("Can't Update Data")))
        return;
    TDragDropListBox* source = ActiveList;
    TTreeNode* target = SelectedCatalog(ComboOf(OtherList(source)));
    const std::vector<TTreeNode*> disks = source->SelectedNodes();
    // The target is the catalog picked on the other side of the active list.
    if (KindOf(target) != ikCatalog || disks.empty()) return;
    TTreeNodes& tree = *target->Owner();

    const QString verb = move ? QStringLiteral("Mov") : QStringLiteral("Copy");
    SetBusyState(verb + QStringLiteral("ing disks between catalogs, please wait"), 3);
    hooks::LockUpdates(true);
    // The main list may show disks that are about to go; refilled below.
    hooks::EmptyMainList();
    // Both lists are cleared before any tree change, because their items hold node pointers that a
    // move will delete; RefillLists rebuilds them at the end.
    DiskList1->clear();
    DiskList2->clear();
    std::vector<TTreeNode*> done, arrived;
    {
        const TWaitWindowGuard wait(verb + QStringLiteral("ing disks to other catalog..."), true,
                                    false);
        double total = 0;
        // The bar's maximum is the sum of the stored record counts of all selected disks, and
        // CopyDiskNode advances the bar by the records it handles.
        for (TTreeNode* disk : disks)
            total += CopyProgressTotal(disk);
        WaitUI().SetWaitProgressMax(total);
        for (TTreeNode* disk : disks) {
            if (KindOf(disk) != ikDisk) continue;
            const QString name = NameOf(disk);
            StatusBar->showMessage(verb + QStringLiteral("ing data for disk \"") + name +
                                   QStringLiteral("\"..."));
            // Lets the status bar text show before a long copy starts.
            ProcessMessages();
            // Read whole first, under its own catalog: a disk that its file
            // gives only in part stays where it is, whole.
            QString failure;
            try {
                // If one disk fails to load whole, the loop stops. Disks handled before it stay
                // copied or moved, and later ones are not tried.
                if (!LoadDiskWhole(disk))
                    failure = QStringLiteral("its data could not be read completely.");
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            if (!failure.isEmpty()) {
                WaitUI().HideWaitByProgram();
                MessageBox(QStringLiteral("Disk \"") + name +
                               (move ? QStringLiteral("\" was not moved: ")
                                     : QStringLiteral("\" was not copied: ")) +
                               failure,
                           QStringLiteral("Catalog error"), TMsgIcon::Error);
                break;
            }
            // The new node is added under the target before CopyDiskNode fills it, keeping the
            // source disk's text. CopyDiskNode then makes the name unique.
            TTreeNode* node = tree.AddChild(target, disk->Text());
            try {
                CopyDiskNode(disk, node, move);
            } catch (const std::exception& e) {
                // Only memory can fail now. A half-made copy goes; a
                // half-made move stays, as its source does, so that no
                // record is lost.
                if (!move || !node->Data) DeleteCatalogNode(node);
                WaitUI().HideWaitByProgram();
                MessageBox(QString::fromUtf8(e.what()), QStringLiteral("Catalog error"),
                           TMsgIcon::Error);
                break;
            }
            // done and arrived stay parallel: entry i of arrived is the copy of entry i of done.
            done.push_back(disk);
            arrived.push_back(node);
        }
    }
    // Sources of a move are deleted only after the wait window closes, and only those that fully
    // arrived.
    if (move && !done.empty()) DeleteDisks(done);
    // The result lists now hold the moved records: their rows show another
    // catalog.
    if (move && RefreshResultRows)
        for (TTreeNode* node : arrived)
            RefreshResultRows(node->Data);
    SortCatalog(target);
    // The search scope may list the deleted sources or the new disks, so it is rebuilt whenever a
    // search window exists.
    if (hooks::SearchWindowExists()) hooks::RebuildSearchScope();
    RefillLists();
    hooks::LockUpdates(false);
    // The main window shows the target catalog, with the new disks selected in its list.
    ShowInMainWindow(target, arrived);
    SetBusyState(QString(), 0);
    UpdateStatusText();
}

void TCatManagerForm::DeleteDisks(const std::vector<TTreeNode*>& disks) {
    hooks::LockUpdates(true);
    StatusBar->showMessage(QStringLiteral("Deleting selected disks, please wait..."));
    hooks::EmptyMainList();
    // Reverse order deletes later siblings first.
    for (auto it = disks.rbegin(); it != disks.rend(); ++it) {
        TTreeNode* disk = *it;
        if (KindOf(disk) != ikDisk) continue;
        TTreeNode* catalog = disk->Parent();
        // The catalog is marked modified before its disk goes, while disk->Parent() can still be
        // read.
        SetCatalogModified(catalog, true);
        // The main tree's selection on the disk (or below it) moves to its
        // catalog.
        for (TTreeNode* s = hooks::SelectedNode(); s; s = s->Parent())
            if (s == disk) {
                hooks::SelectNode(catalog);
                hooks::EmptyMainList();
                break;
            }
        DeleteCatalogNode(disk);
    }
    if (hooks::SearchWindowExists()) hooks::RebuildSearchScope();
    hooks::LockUpdates(false);
}

// A call with byMove set skips the search refusal and the confirmation.
void TCatManagerForm::DeleteBtnClick(bool byMove) {
    if (!DeleteBtn->isEnabled() || !ActiveList) return;
    if (!byMove) {
        if (RefuseWhileSearching(
                QStringLiteral("Sorry, removing disk is not allowed while search is in progress."),
                QStringLiteral("Can't remove disk")))
            return;
        if (MessageBox(QStringLiteral("Please confirm deleting selected disk(s) from catalog."),
                       QStringLiteral("Delete"), TMsgIcon::Warning, mbOKCancel) != mrOk)
            return;
    }
    // The selection is read before the list is cleared, because clearing drops both the items and
    // their selection.
    const std::vector<TTreeNode*> disks = ActiveList->SelectedNodes();
    // Both sides may show the same catalog: neither may keep a deleted disk.
    TDragDropListBox* other = OtherList(ActiveList);
    const bool both = SelectedCatalog(ComboOf(other)) == SelectedCatalog(ComboOf(ActiveList));
    ActiveList->clear();
    if (both) other->clear();
    DeleteDisks(disks);
    FillList(ActiveList, SelectedCatalog(ComboOf(ActiveList)));
    if (both) FillList(other, SelectedCatalog(ComboOf(other)));
    // The main list was emptied in DeleteDisks and is refilled from the main tree's current
    // selection.
    hooks::RefillMainList();
    UpdateButtons();
    UpdateStatusText();
}

void TCatManagerForm::RenameBtnClick() {
    if (!RenameBtn->isEnabled() || !ActiveList) return;
    if (RefuseWhileSearching(
            QStringLiteral("Sorry, updating catalog is not possible while search is in progress."),
            QStringLiteral("Can't Update Data")))
        return;
    TDragDropListBox* list = ActiveList;
    std::vector<int> rows;
    // Selected rows are gathered first; renaming changes item texts but no rows until the refill
    // after the loop.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected()) rows.push_back(row);
    TEditForm* editor = EnsureEditForm();
    std::vector<TTreeNode*> renamed;
    for (int row : rows) {
        TTreeNode* disk = list->NodeAt(row);
        if (KindOf(disk) != ikDisk) continue;
        const QString name = NameOf(disk);
        StatusBar->showMessage(QStringLiteral("Renaming disk \"") + name + QStringLiteral("\"..."));
        const std::optional<QString> entered = editor->Execute(
            QStringLiteral("Rename Disk"),
            QStringLiteral("Rename disk \"") + name + QStringLiteral("\" to:"), name);
        // Cancelling or entering an empty name stops the renaming of all remaining disks; earlier
        // renames stay.
        if (!entered || entered->isEmpty()) break;
        const std::string unique = MakeUniqueDiskName(disk, entered->toStdString());
        // MakeUniqueDiskName may change the entered text. When the result equals the current name,
        // nothing is marked modified.
        if (unique == disk->Text()) continue;
        disk->SetText(unique);
        list->item(row)->setText(NameOf(disk));
        // The same catalog may be shown on the other side too.
        TDragDropListBox* other = OtherList(list);
        for (int i = 0; i < other->count(); ++i)
            if (other->NodeAt(i) == disk) other->item(i)->setText(NameOf(disk));
        SetDiskModified(disk, true);
        // Result rows showing this disk's records get the new name.
        if (RefreshResultRows) RefreshResultRows(disk->Data);
        renamed.push_back(disk);
    }
    if (renamed.empty()) {
        UpdateStatusText();
        return;
    }
    // All renamed disks come from one list, so they share one catalog, and a single sort covers
    // them.
    TTreeNode* catalog = renamed.front()->Parent();
    SortCatalog(catalog);
    // The lists follow the catalog's new order and keep their selection.
    for (TDragDropListBox* side : {DiskList1, DiskList2}) {
        if (SelectedCatalog(ComboOf(side)) != catalog) continue;
        const std::vector<TTreeNode*> selected = side->SelectedNodes();
        FillList(side, catalog);
        const QSignalBlocker block(side);
        side->clearSelection();
        // Rows are selected again by node, since sorting may have moved each disk to another row.
        for (int row = 0; row < side->count(); ++row)
            if (std::find(selected.begin(), selected.end(), side->NodeAt(row)) != selected.end())
                side->setCurrentRow(row, QItemSelectionModel::Select);
    }
    ShowInMainWindow(catalog, renamed);
    UpdateButtons();
    UpdateStatusText();
}

void TCatManagerForm::ShowInMainWindow(TTreeNode* catalog, const std::vector<TTreeNode*>& disks) {
    hooks::SelectNode(catalog);
    hooks::RefillMainList();
    TListSelectionMemory shown;
    for (TTreeNode* disk : disks)
        if (disk->Data) shown.Selected.insert(disk->Data);
    if (!disks.empty()) shown.Focused = disks.front()->Data;
    RestoreListSelection(*m_main.ListView, m_main.ListItems, shown);
}

void TCatManagerForm::PropertiesBtnClick() {
    if (!PropertiesBtn->isEnabled() || !ActiveList || !ShowProperties) return;
    const std::vector<TTreeNode*> disks = ActiveList->SelectedNodes();
    if (disks.empty()) return;
    // Only the first selected disk's properties are shown.
    ShowProperties(disks.front());
    // The dialog may have changed what the lists show.
    for (TDragDropListBox* list : {DiskList1, DiskList2})
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setText(NameOf(list->NodeAt(row)));
    UpdateStatusText();
}
