/*
 * Stores, edits and applies the column order and visibility of each list, keeping one fixed-size
 * binary value per list under the settings key. States holds a layout per list, and LoadColumns
 * fills it from storage. ReadColumnState binds one list (BoundList, BoundView, BoundColumnCount)
 * and merges the live view's layout into it. The dialog's controls then edit States[BoundList],
 * and ApplyColumns pushes that state back onto the view. Views are reached only through the
 * functions in ColumnListHooks, so a list without a hook is edited from its fixed captions.
 * m_filling keeps the change handlers quiet while the dialog updates its own controls.
 */
#include "results/ColumnsSetup.h"

#include "components/ExtListView.h"
#include "components/ListSelection.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtEndian>

#include <algorithm>

// Set to the first form constructed and cleared by that form's destructor.
TColumnsForm* ColumnsForm = nullptr;

namespace {

constexpr int StateBytes = 56;

// The list box shows these names, so the chosen row is also the list number used by States and by
// the stored value name.
const char* const ListNames[ColumnListCount] = {
    "Main Window - Disks List", "Main Window - Files and Folders List", "Search Results List",
    "User List", "Compare to Media Results List"};

QString ColumnsKey() {
    return QString::fromLatin1(SettingsKey) + QStringLiteral("\\Columns");
}

// The stored value of list n; for example, list 2 is stored as ListView2.
QString ValueName(int n) {
    return QStringLiteral("ListView") + QString::number(n);
}

// Holds the view's painting back while its columns change.
class TPaintLock {
public:
    // Remembers the earlier updates setting, so a nested lock leaves updates off when it ends.
    explicit TPaintLock(QWidget* widget) : m_widget(widget), m_was(widget->updatesEnabled()) {
        m_widget->setUpdatesEnabled(false);
    }
    ~TPaintLock() { m_widget->setUpdatesEnabled(m_was); }

private:
    QWidget* m_widget;
    bool m_was;
};

} // namespace

// A single table, created on first use; the dialog can reach only the views whose functions are
// installed here.
TColumnListHooks& ColumnListHooks() {
    static TColumnListHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------
// The stored layout

TColumnState TColumnState::Default() {
    TColumnState state;
    for (int i = 0; i < MaxLayoutColumns; ++i) {
        state.Order[size_t(i)] = i;
        state.Visible[size_t(i)] = 1;
    }
    return state;
}

// Each Order entry is written as a little-endian 32-bit integer at offset 4*i, and each visibility
// as a 0 or 1 byte at offset 44+i. Bytes left unused stay zero.
QByteArray TColumnState::Encode() const {
    QByteArray bytes(StateBytes, '\0');
    auto* data = reinterpret_cast<uchar*>(bytes.data());
    for (int i = 0; i < MaxLayoutColumns; ++i) {
        qToLittleEndian<int32_t>(Order[size_t(i)], data + 4 * i);
        data[44 + i] = Visible[size_t(i)] ? 1 : 0;
    }
    return bytes;
}

std::optional<TColumnState> TColumnState::Decode(const QByteArray& bytes) {
    // Any other length is rejected, and the caller keeps the default layout.
    if (bytes.size() != StateBytes) return std::nullopt;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    TColumnState state;
    // Each column may be placed only once, so the order must be a permutation: an order such as 0,
    // 2, 2 fails at the second 2.
    std::array<bool, MaxLayoutColumns> seen{};
    for (int i = 0; i < MaxLayoutColumns; ++i) {
        const int32_t column = qFromLittleEndian<int32_t>(data + 4 * i);
        // A damaged value must not show one column twice or lose another.
        if (column < 0 || column >= MaxLayoutColumns || seen[size_t(column)]) return std::nullopt;
        seen[size_t(column)] = true;
        state.Order[size_t(i)] = column;
        state.Visible[size_t(i)] = data[44 + i] ? 1 : 0;
    }
    return state;
}

int MainListLayout(const TExtListView* view) {
    if (!view || view->ColumnCount() == 0) return -1;
    // One view shows either disks or files; its first caption tells which of the two layouts it
    // currently holds.
    return view->Columns()[0].Caption == QLatin1String("Disk name") ? clMainDisks : clMainFiles;
}

// Used when no view is reachable; each index matches a column number in Order.
QStringList FixedColumnCaptions(int n) {
    switch (n) {
    case clMainDisks:
        return {"Disk name",  "Media type",   "Volume Name", "Capacity",
                "Free space", "Last Updated", "Description"};
    case clMainFiles:
        return {"Filename", "Ext", "Size", "Date", "Time", "Attr", "Description"};
    case clSearchResults:
        return {"Name", "Ext", "Size", "Date", "Time", "Disk", "Media", "Path", "Description"};
    case clUserList:
        return {"Name", "Ext", "Size", "Date", "Disk", "Media", "Path", "Description"};
    case clCompareResults:
        return {"File or Folder", "Ext",    "Item Size",  "Item Date",
                "Media Name",     "Folder", "Description"};
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// The dialog

TColumnsForm::TColumnsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ColumnsForm"));
    setWindowTitle(QStringLiteral("Columns Setup"));
    setProperty("HelpContext", 11060); // F1 and What's This: the manual's topic
    setModal(true);

    auto* listLabel = new QLabel(QStringLiteral("List View to modify:"), this);
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    for (const char* name : ListNames)
        ListBox->addItem(QString::fromLatin1(name));
    ListBox->setCurrentRow(0);
    // Tall enough to show every list name without scrolling.
    ListBox->setFixedHeight(ListBox->sizeHintForRow(0) * ColumnListCount +
                            2 * ListBox->frameWidth() + 2);
    listLabel->setBuddy(ListBox);

    auto* columnsLabel = new QLabel(QStringLiteral("Columns shown, in their order:"), this);
    CheckList = new QListWidget(this);
    CheckList->setObjectName(QStringLiteral("CheckList"));
    UpButton = new QPushButton(QString(QChar(0x25B2)), this);
    UpButton->setObjectName(QStringLiteral("UpButton"));
    // The Tag holds the step the button moves the selection by; the clicked handlers below pass
    // the same step directly.
    UpButton->setProperty("Tag", -1);
    UpButton->setToolTip(QStringLiteral("Move Up"));
    DownButton = new QPushButton(QString(QChar(0x25BC)), this);
    DownButton->setObjectName(QStringLiteral("DownButton"));
    DownButton->setProperty("Tag", 1);
    DownButton->setToolTip(QStringLiteral("Move Down"));
    for (QPushButton* arrow : {UpButton, DownButton})
        arrow->setFixedWidth(32);

    OkButton = new QPushButton(QStringLiteral("&OK"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("C&ancel"), this);
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    RevertButton = new QPushButton(QStringLiteral("Revert"), this);

    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(UpButton);
    arrows->addWidget(DownButton);
    arrows->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addWidget(CheckList, 1);
    columns->addLayout(arrows);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {OkButton, CancelButton, ApplyButton, RevertButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(ListBox);
    layout->addWidget(columnsLabel);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(380, 420);

    // Switching lists first applies any pending edits to the list being left, then binds the new
    // one. m_filling skips all this while Execute preselects a row.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling || row < 0) return;
        ApplyColumns(-1);
        ReadColumnState(row, true);
    });
    // A check toggled by the user changes the visibility at that position of the bound list's
    // order.
    connect(CheckList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_filling) return;
        const int position = CheckList->row(item);
        if (position < 0 || position >= MaxLayoutColumns) return;
        States[BoundList].Visible[size_t(position)] = item->checkState() == Qt::Checked ? 1 : 0;
        SetModified(true);
    });
    connect(UpButton, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(DownButton, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    // OK applies pending edits and closes with 1; Cancel closes with 2 without applying them.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        ApplyColumns(-1);
        done(1);
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyColumns(-1); });
    connect(RevertButton, &QPushButton::clicked, this,
            [this] { ReadColumnState(BoundList, true); });

    SetModified(false);
    // Every list starts from its stored layout, or from the default where nothing valid is stored.
    LoadColumns(-1);
    if (!ColumnsForm) ColumnsForm = this;
}

TColumnsForm::~TColumnsForm() {
    // The dialog is hidden first because SaveColumns refuses to run while it is visible; only the
    // two main-window layouts are saved here.
    hide();
    SaveColumns(clMainDisks);
    SaveColumns(clMainFiles);
    if (ColumnsForm == this) ColumnsForm = nullptr;
}

void TColumnsForm::SetModified(bool modified) {
    m_modified = modified;
    ApplyButton->setEnabled(modified);
    RevertButton->setEnabled(modified);
}

TExtListView* TColumnsForm::ViewOf(int n, bool create) const {
    const TColumnListHooks& hooks = ColumnListHooks();
    // Both main layouts share the one main view; other lists are looked up by index and created
    // only when create is true.
    if (n == clMainDisks || n == clMainFiles) return hooks.MainList ? hooks.MainList() : nullptr;
    if (n < 0 || n >= ColumnListCount || !hooks.ListView[size_t(n)]) return nullptr;
    return hooks.ListView[size_t(n)](create);
}

void TColumnsForm::LoadColumns(int n) {
    TRegistryEx reg;
    const bool open = reg.OpenKeyReadOnly(ColumnsKey());
    for (int list = 0; list < ColumnListCount; ++list) {
        if (n >= 0 && list != n) continue;
        States[list] = TColumnState::Default();
        // Without the key every list keeps the default, and so does a list whose value is missing
        // or fails Decode.
        if (!open) continue;
        if (std::optional<QByteArray> bytes = reg.ReadBinary(ValueName(list)))
            if (std::optional<TColumnState> state = TColumnState::Decode(*bytes))
                States[list] = *state;
    }
}

bool TColumnsForm::SaveColumns(int n) {
    // Saving reads each view's live layout into States, which would overwrite edits still shown in
    // the open dialog.
    if (isVisible()) {
        qWarning("Don't call this in interactive mode!");
        return false;
    }
    TRegistryEx reg;
    if (!reg.OpenKey(ColumnsKey(), true)) return false;
    for (int list = 0; list < ColumnListCount; ++list) {
        if (n >= 0 && list != n) continue;
        // No view is created just to be saved; a list without one is written from States as it
        // stands.
        TExtListView* view = ViewOf(list, false);
        // The main list gives the layout of the kind it shows only.
        if (view && list <= clMainFiles && MainListLayout(view) != list) view = nullptr;
        if (view) StateFromView(list, view);
        reg.WriteBinary(ValueName(list), States[list].Encode());
    }
    // Every selected list is written before a single flush, whose result is returned.
    return reg.Flush();
}

void TColumnsForm::ApplyColumns(int n) {
    // An out-of-range n means the bound list, and only when it has unapplied edits; the modified
    // flag is cleared before the view is looked up.
    if (n < 0 || n >= ColumnListCount) {
        if (!m_modified) return;
        SetModified(false);
        n = BoundList;
    }
    TExtListView* view = ViewOf(n, false);
    if (!view) return;
    // A main view that shows the other kind of list keeps its current layout.
    if (n <= clMainFiles && MainListLayout(view) != n) return;
    const TColumnState& state = States[n];
    // Positions beyond the view's column count are left out, and a position naming a column the
    // view lacks is skipped below.
    const int count = std::min(view->ColumnCount(), MaxLayoutColumns);
    const bool checksFiles =
        ColumnListHooks().CompareChecksFiles && ColumnListHooks().CompareChecksFiles();
    TPaintLock lock(view);
    view->SetColumnOrder(std::vector<int>(state.Order.begin(), state.Order.begin() + count));
    for (int i = 0; i < count; ++i) {
        const int column = state.Order[size_t(i)];
        if (column >= count) continue;
        bool shown = state.Visible[size_t(i)] != 0;
        // The visibility of the compare list's column 4 follows the CompareChecksFiles hook, not
        // the stored check.
        if (n == clCompareResults && column == 4) shown = checksFiles;
        // The column is copied so that only its width changes; a width of 0 hides it.
        TListColumn value = view->Columns()[size_t(column)];
        // A fitting width: the caption and the texts of the visible rows.
        value.Width = shown ? -2 : 0;
        view->SetColumn(column, value);
        // A hidden section has no size to fit: it shows before it is fitted.
        if (shown) view->DetailsView()->header()->showSection(column);
    }
    // Runs after every column is set, while painting is still held back by the lock.
    SetupListColumns(*view);
}

void TColumnsForm::StateFromView(int n, TExtListView* view) {
    TColumnState& state = States[n];
    const int count = std::min(view->ColumnCount(), MaxLayoutColumns);
    const std::vector<int> order = view->GetColumnOrder();
    // When files are not checked, ApplyColumns hides column 4 whatever its check says, so its zero
    // width carries no choice; the stored visibility is kept instead.
    const bool keepColumn4 = n == clCompareResults && !(ColumnListHooks().CompareChecksFiles &&
                                                        ColumnListHooks().CompareChecksFiles());
    uint8_t column4Visible = 1;
    // Reads column 4's stored visibility before the loop below rewrites the order.
    for (int i = 0; i < MaxLayoutColumns; ++i)
        if (state.Order[size_t(i)] == 4) column4Visible = state.Visible[size_t(i)];
    // Columns beyond the view's keep their places after its own.
    std::vector<int32_t> rest;
    for (int32_t column : state.Order)
        if (column >= count) rest.push_back(column);
    std::array<uint8_t, MaxLayoutColumns> restVisible{};
    for (int i = 0, k = 0; i < MaxLayoutColumns; ++i)
        if (state.Order[size_t(i)] >= count) restVisible[size_t(k++)] = state.Visible[size_t(i)];
    // Columns from count upward keep their stored relative order: with a 7-column view, column 8
    // stored at position 2 and column 7 at position 9 end up at positions 7 and 8.
    for (int i = 0; i < count; ++i) {
        // If the view gives a shorter order, the remaining positions fall back to their own index.
        const int column = i < int(order.size()) ? order[size_t(i)] : i;
        state.Order[size_t(i)] = column;
        // A column counts as visible exactly when its width is not zero.
        state.Visible[size_t(i)] = view->ColumnWidth(column) != 0 ? 1 : 0;
        if (keepColumn4 && column == 4) state.Visible[size_t(i)] = column4Visible;
    }
    for (size_t k = 0; k < rest.size() && count + int(k) < MaxLayoutColumns; ++k) {
        state.Order[size_t(count) + k] = rest[k];
        state.Visible[size_t(count) + k] = restVisible[k];
    }
}

void TColumnsForm::FillCheckList(const QStringList& captions) {
    // Setting check states fires itemChanged, which would otherwise write to States and mark the
    // dialog modified.
    m_filling = true;
    CheckList->clear();
    const TColumnState& state = States[BoundList];
    for (int i = 0; i < BoundColumnCount; ++i) {
        const int column = state.Order[size_t(i)];
        // captions.value gives an empty caption for a column number past the end of the list.
        auto* item = new QListWidgetItem(captions.value(column), CheckList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(state.Visible[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    }
    if (CheckList->count() > 0) CheckList->setCurrentRow(0);
    m_filling = false;
}

void TColumnsForm::ReadColumnState(int n, bool interactive) {
    // -1 means the list box's current row.
    if (n < 0) n = ListBox->currentRow();
    if (n < 0 || n >= ColumnListCount) return;
    BoundList = n;
    TExtListView* view = nullptr;
    // Lists from clSearchResults onward have their view created if needed, under a wait cursor.
    if (n >= clSearchResults) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        view = ViewOf(n, true);
        QApplication::restoreOverrideCursor();
    } else {
        view = ViewOf(n, false);
        // The main view is used only while it shows this list's kind.
        if (MainListLayout(view) != n) view = nullptr;
    }
    BoundView = view;
    if (!view) {
        // The main list shows the other kind, or the window is not there:
        // the list's own captions in the stored order.
        const QStringList captions = FixedColumnCaptions(n);
        BoundColumnCount = int(std::min<qsizetype>(captions.size(), MaxLayoutColumns));
        if (interactive) {
            FillCheckList(captions);
            SetModified(false);
        }
        return;
    }
    BoundColumnCount = std::min(view->ColumnCount(), MaxLayoutColumns);
    // The live view's order and widths replace the stored state before the check list is filled
    // from it.
    StateFromView(n, view);
    if (interactive) {
        QStringList captions;
        for (const TListColumn& column : view->Columns())
            captions << column.Caption;
        FillCheckList(captions);
        SetModified(false);
    }
}

void TColumnsForm::MoveSelected(int delta) {
    const int p = CheckList->currentRow();
    const int q = p + delta;
    // Nothing happens at either end: moving up from row 0, or down from the last bound column,
    // returns early.
    if (p < 0 || q < 0 || q >= BoundColumnCount || q >= CheckList->count()) return;
    TColumnState& state = States[BoundList];
    std::swap(state.Order[size_t(p)], state.Order[size_t(q)]);
    std::swap(state.Visible[size_t(p)], state.Visible[size_t(q)]);
    // The check-state swaps below fire itemChanged; m_filling keeps them from writing Visible,
    // which was already swapped above.
    m_filling = true;
    QListWidgetItem* a = CheckList->item(p);
    QListWidgetItem* b = CheckList->item(q);
    const QString text = a->text();
    const Qt::CheckState check = a->checkState();
    a->setText(b->text());
    a->setCheckState(b->checkState());
    b->setText(text);
    b->setCheckState(check);
    CheckList->setCurrentRow(q);
    m_filling = false;
    SetModified(true);
}

void TColumnsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing rebinds the selected list, so the check list reflects the view's layout at that
    // moment.
    ReadColumnState(ListBox->currentRow(), true);
}

int TColumnsForm::Execute(int n) {
    if (n >= 0 && n < ColumnListCount) {
        // The row is selected without the switching handler, so nothing is applied or reread
        // before showing; showEvent then binds it.
        m_filling = true;
        ListBox->setCurrentRow(n);
        m_filling = false;
    }
    // Returns 1 after OK and 2 after Cancel, the codes passed to done.
    return exec();
}
