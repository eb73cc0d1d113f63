/*
 * Lists the catalogued disks that match an inserted medium and returns the user's pick. Update,
 * activating a row or the popup's Update item all end with kUpdate for the focused disk; Add as
 * New ends with kAddAsNew and Cancel with kCancel. The caller fills DiskCandidates before showing.
 * Each showing sizes the list from it, and rows read their cells on demand, either through the
 * main window's chooser hooks or through OwnCellText. Sorting reorders DiskCandidates itself, so a
 * row number always indexes that vector.
 */
#include "scanner/DiskSelectForm.h"

#include "components/ExtListView.h"
#include "core/ItemCompare.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "platform/MessageService.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/DiskMatching.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TDiskSelectForm* DiskSelectForm = nullptr;

namespace {

// The main list's columns for disk rows; a column is also the sort key.
const char* const kColumns[] = {"Disk name",  "Media type",   "Volume Name", "Capacity",
                                "Free space", "Last Updated", "Description"};

QString CatalogDateText(double value) {
    // Zero means no date and leaves the cell empty.
    if (value == 0) return {};
    // value counts days from the base day given here, with the fraction as the time of day; the +
    // 0.5 rounds to the nearest millisecond.
    const QDateTime time =
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(value * 86400000.0 + 0.5));
    return QLocale().toString(time, QLocale::ShortFormat);
}

// Plain texts for when no main window serves the cells.
QString OwnCellText(const TItemHeader* item, int column) {
    // The cast takes every candidate to be a disk record.
    const auto* disk = static_cast<const TDiskRecord*>(item);
    switch (column) {
    case 0:
        // A record without a tree node shows no name.
        return disk->Node ? QString::fromStdString(disk->Node->Text()) : QString();
    case 1:
        return GetMediaTypeName(disk->MediaType, disk->KindFlags);
    case 2:
        return QString::fromUtf8(disk->VolumeLabel.View());
    case 3:
        return FormatSize(double(GetDiskSpace(disk, dsCapacity)) / 10000);
    case 4:
        return FormatSize(double(GetDiskSpace(disk, dsFree)) / 10000);
    case 5:
        return CatalogDateText(disk->LastUpdated);
    case 6: {
        const std::string_view text = RecordText(disk->Description);
        // Only the first line shows; with no CR or LF, find_first_of gives npos and the whole text
        // is kept.
        return QString::fromUtf8(text.substr(0, text.find_first_of("\r\n")));
    }
    default:
        return {};
    }
}

} // namespace

TDiskSelectForm::TDiskSelectForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Disk"));
    setProperty("HelpContext", 11081); // F1 and What's This: the manual's topic
    auto* text = new QLabel(
        QStringLiteral("The following disks in catalog have been detected to have the same "
                       "properties as the inserted media. Select the disk you would like to update "
                       "in catalog (right-click a disk to access detailed info about that disk):"),
        this);
    text->setWordWrap(true);
    DisksListView = new TExtListView(this);
    DisksListView->SetExtendedStyles(lvxFullRowSelect);
    std::vector<TListColumn> columns;
    for (const char* c : kColumns)
        columns.push_back({QString::fromLatin1(c), c == kColumns[0] ? 140 : 95, Qt::AlignLeft});
    DisksListView->SetColumns(columns);
    // With the hook set, the main window serves the cells from DiskCandidates through the pointer,
    // and the destructor unregisters it; otherwise the form's own callback answers text and image
    // requests.
    if (AddDiskHooks().RegisterChooserList) {
        AddDiskHooks().RegisterChooserList(DisksListView, &DiskCandidates);
    } else {
        DisksListView->OnVMGetItemInfo = [this](TExtListView*, int item, int subItem, int mask,
                                                int& image, int&, int&, int&, QString& text) {
            if (mask & (vmText | vmImage)) GetItemInfo(item, subItem, image, text);
        };
    }
    DisksListView->OnColumnClick = [this](TExtListView*, int column) {
        if (column >= 0) ColumnClick(column);
    };
    // Activating a row is a click on Update, which closes with kUpdate for the focused disk.
    DisksListView->OnItemActivate = [this](TExtListView*) { UpdateBtn->click(); };
    DisksListView->DetailsView()->setContextMenuPolicy(Qt::CustomContextMenu);

    UpdateBtn = new QPushButton(QStringLiteral("&Update"), this);
    UpdateBtn->setDefault(true);
    NewBtn = new QPushButton(QStringLiteral("Add as New"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    HintBtn = new QPushButton(QStringLiteral("Hint"), this);
    DiskPopup = new QMenu(this);
    DiskUpdateMenu = DiskPopup->addAction(QStringLiteral("Update This Disk"));
    DiskPropertiesMenu = DiskPopup->addAction(QStringLiteral("Disk Properties"));
    // Named, so that the menus find the items' glyphs.
    DiskUpdateMenu->setObjectName(QStringLiteral("DiskUpdateMenu"));
    DiskPropertiesMenu->setObjectName(QStringLiteral("DiskPropertiesMenu"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HintBtn);
    buttons->addStretch();
    buttons->addWidget(UpdateBtn);
    buttons->addWidget(NewBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(DisksListView, 1);
    layout->addLayout(buttons);
    resize(600, 300);

    connect(UpdateBtn, &QPushButton::clicked, this, [this] { done(kUpdate); });
    connect(NewBtn, &QPushButton::clicked, this, [this] { done(kAddAsNew); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kCancel); });
    connect(HintBtn, &QPushButton::clicked, this, &TDiskSelectForm::HintBtnClick);
    connect(DisksListView->DetailsView(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                // A right-click first focuses the row under it, so the popup's items act on that
                // disk; a click below the last row opens nothing.
                const int row = DisksListView->HitTest(pos);
                if (row < 0) return;
                DisksListView->FocusItem(row, false);
                DiskPopup->popup(DisksListView->DetailsView()->viewport()->mapToGlobal(pos));
            });
    // Update This Disk is a click on the Update button, so both end the dialog the same way.
    connect(DiskUpdateMenu, &QAction::triggered, UpdateBtn, &QPushButton::click);
    connect(DiskPropertiesMenu, &QAction::triggered, this, [this] {
        TDiskRecord* disk = FocusedDisk();
        if (disk && AddDiskHooks().ShowItemProperties)
            AddDiskHooks().ShowItemProperties(disk->Node);
        // Repaints the rows after the properties, so whatever they changed in the disk shows.
        FillList();
    });
}

TDiskSelectForm::~TDiskSelectForm() {
    // Pairs with the registration in the constructor.
    if (AddDiskHooks().UnregisterChooserList) AddDiskHooks().UnregisterChooserList(DisksListView);
}

void TDiskSelectForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TDiskSelectForm::FormShow() {
    // Only the row count is set; cells are asked for as rows are drawn. Focusing row 0 makes
    // FocusedDisk valid at once, so Update works without a click.
    DisksListView->SetItemCount(int(DiskCandidates.size()));
    if (!DiskCandidates.empty()) DisksListView->FocusItem(0, false);
    DisksListView->setFocus();
}

void TDiskSelectForm::FillList() {
    // Invalidates only and keeps the row count, so it suits changed cells or a new order, not a
    // changed number of candidates.
    DisksListView->Invalidate();
}

void TDiskSelectForm::GetItemInfo(int item, int subItem, int& image, QString& text) const {
    // A row out of range leaves text and image as they were.
    if (item < 0 || size_t(item) >= DiskCandidates.size()) return;
    text = OwnCellText(DiskCandidates[size_t(item)], subItem);
    // -1 draws no icon.
    image = -1;
}

QString TDiskSelectForm::CellText(int row, int column) const {
    int image = -1, param = 0, state = 0, indent = 0;
    QString text;
    // Goes through whichever item-info callback the list has, hook or own, so the text is what the
    // row shows; empty when there is none.
    if (DisksListView->OnVMGetItemInfo)
        DisksListView->OnVMGetItemInfo(DisksListView, row, column, vmText, image, param, state,
                                       indent, text);
    return text;
}

TDiskRecord* TDiskSelectForm::FocusedDisk() const {
    const int row = DisksListView->GetFocusedIndex();
    // nullptr when no row is focused or the focus lies past the candidates.
    return row >= 0 && size_t(row) < DiskCandidates.size()
               ? static_cast<TDiskRecord*>(DiskCandidates[size_t(row)])
               : nullptr;
}

void TDiskSelectForm::ColumnClick(int column) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Clicking the sort column again reverses the vector in place instead of sorting again; a new
    // column sorts afresh and clears SortReversed.
    if (column == SortColumn) {
        SortReversed = !SortReversed;
        std::reverse(DiskCandidates.begin(), DiskCandidates.end());
    } else {
        SortReversed = false;
        SortColumn = column;
        TSortContext context;
        context.SortKey = uint8_t(column);
        context.SortListKind = slkDiskChooser;
        // The context points at the very vector being sorted.
        context.SortedList = &DiskCandidates;
        SortItemList(DiskCandidates, context);
    }
    // The same row numbers now show the new order.
    FillList();
    QApplication::restoreOverrideCursor();
}

void TDiskSelectForm::HintBtnClick() {
    // Each "\r" breaks a line of the message.
    MessageBox(QStringLiteral("The next time, if you would like to update data for an existing "
                              "disk\r in a catalog, it is easier to do it by selecting disk in the "
                              "left pane,\r right click it and select ") +
                   QStringLiteral("\"Update Disk Data\"") +
                   QStringLiteral(" from its object menu. \rThis way, there will be no need for "
                                  "selecting disks like it is now."),
               QStringLiteral("Hint on updating disks"), TMsgIcon::Information);
}
