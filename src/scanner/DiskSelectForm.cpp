#include "scanner/DiskSelectForm.h"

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
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TDiskSelectForm* DiskSelectForm = nullptr;

namespace {

const char* const kColumns[] = {"Name",       "Volume label", "Serial number",
                                "Media type", "Capacity",     "Last updated"};
constexpr int kColumnCount = int(std::size(kColumns));

QString DiskName(const TDiskRecord* disk) {
    return disk->Node ? QString::fromStdString(disk->Node->Text()) : QString();
}

QString CatalogDateText(double value) {
    const QDateTime time =
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(value * 86400000.0 + 0.5));
    return QLocale().toString(time, QLocale::ShortFormat);
}

QString OwnCellText(const TDiskRecord* disk, int column) {
    switch (column) {
    case 0:
        return DiskName(disk);
    case 1:
        return QString::fromUtf8(disk->VolumeLabel.View());
    case 2:
        return FormatVolumeSerial(disk->SerialNumber);
    case 3:
        return GetMediaTypeName(disk->MediaType, disk->KindFlags);
    case 4:
        return FormatSize(double(GetDiskSpace(disk, dsCapacity)) / 10000);
    case 5:
        return CatalogDateText(disk->LastUpdated);
    default:
        return {};
    }
}

// A column's own order when the main window gives none.
int CompareByColumn(const TDiskRecord* a, const TDiskRecord* b, int column) {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case 2:
        return cmp(a->SerialNumber, b->SerialNumber);
    case 3:
        return cmp(a->MediaType, b->MediaType);
    case 4:
        return cmp(GetDiskSpace(a, dsCapacity), GetDiskSpace(b, dsCapacity));
    case 5:
        return cmp(a->LastUpdated, b->LastUpdated);
    default:
        return OwnCellText(a, column).localeAwareCompare(OwnCellText(b, column));
    }
}

} // namespace

TDiskSelectForm::TDiskSelectForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Disk"));
    auto* text = new QLabel(
        QStringLiteral("The following disks in catalog have been detected to have the same "
                       "properties as the inserted media. Select the disk you would like to update "
                       "in catalog (right-click a disk to access detailed info about that disk):"),
        this);
    text->setWordWrap(true);
    DisksListView = new QTreeWidget(this);
    DisksListView->setRootIsDecorated(false);
    DisksListView->setUniformRowHeights(true);
    DisksListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DisksListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DisksListView->setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList headers;
    for (const char* c : kColumns)
        headers << QString::fromLatin1(c);
    DisksListView->setHeaderLabels(headers);
    DisksListView->header()->setSectionsClickable(true);
    DisksListView->header()->setSortIndicatorShown(false);

    UpdateBtn = new QPushButton(QStringLiteral("&Update"), this);
    UpdateBtn->setDefault(true);
    NewBtn = new QPushButton(QStringLiteral("Add as New"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    HintBtn = new QPushButton(QStringLiteral("Hint"), this);
    DiskPopup = new QMenu(this);
    DiskUpdateMenu = DiskPopup->addAction(QStringLiteral("Update This Disk"));
    DiskPropertiesMenu = DiskPopup->addAction(QStringLiteral("Disk Properties"));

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
    connect(DisksListView->header(), &QHeaderView::sectionClicked, this,
            &TDiskSelectForm::ColumnClick);
    connect(DisksListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = DisksListView->itemAt(pos);
        if (!item) return;
        DisksListView->setCurrentItem(item);
        DiskPopup->popup(DisksListView->viewport()->mapToGlobal(pos));
    });
    connect(DiskUpdateMenu, &QAction::triggered, UpdateBtn, &QPushButton::click);
    connect(DiskPropertiesMenu, &QAction::triggered, this, [this] {
        TDiskRecord* disk = FocusedDisk();
        if (disk && AddDiskHooks().ShowItemProperties)
            AddDiskHooks().ShowItemProperties(disk->Node);
        FillList();
    });
}

void TDiskSelectForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TDiskSelectForm::FormShow() {
    FillList();
    if (DisksListView->topLevelItemCount())
        DisksListView->setCurrentItem(DisksListView->topLevelItem(0));
    DisksListView->setFocus();
}

void TDiskSelectForm::FillList() {
    const int current = DisksListView->currentItem()
                            ? DisksListView->indexOfTopLevelItem(DisksListView->currentItem())
                            : -1;
    DisksListView->clear();
    const auto& itemText = AddDiskHooks().ItemText;
    for (size_t i = 0; i < DiskCandidates.size(); ++i) {
        const TDiskRecord* disk = DiskCandidates[i];
        QStringList cells;
        for (int c = 0; c < kColumnCount; ++c)
            cells << (itemText ? itemText(disk, c) : OwnCellText(disk, c));
        auto* item = new QTreeWidgetItem(cells);
        item->setData(0, Qt::UserRole, qulonglong(i));
        DisksListView->addTopLevelItem(item);
    }
    if (current >= 0 && current < DisksListView->topLevelItemCount())
        DisksListView->setCurrentItem(DisksListView->topLevelItem(current));
}

TDiskRecord* TDiskSelectForm::FocusedDisk() const {
    const QTreeWidgetItem* item = DisksListView->currentItem();
    if (!item) return nullptr;
    const size_t i = item->data(0, Qt::UserRole).toULongLong();
    return i < DiskCandidates.size() ? DiskCandidates[i] : nullptr;
}

void TDiskSelectForm::ColumnClick(int column) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (column == SortColumn) {
        SortReversed = !SortReversed;
        std::reverse(DiskCandidates.begin(), DiskCandidates.end());
    } else {
        SortReversed = false;
        SortColumn = column;
        const auto& compare = AddDiskHooks().CompareItems;
        SortListCancellable(DiskCandidates, [&](const TDiskRecord* a, const TDiskRecord* b) {
            return compare ? compare(a, b) : CompareByColumn(a, b, column);
        });
    }
    FillList();
    QApplication::restoreOverrideCursor();
}

void TDiskSelectForm::HintBtnClick() {
    MessageBox(QStringLiteral("The next time, if you would like to update data for an existing "
                              "disk\r in a catalog, it is easier to do it by selecting disk in the "
                              "left pane,\r right click it and select ") +
                   QStringLiteral("\"Update Disk Data\"") +
                   QStringLiteral(" from its object menu. \rThis way, there will be no need for "
                                  "selecting disks like it is now."),
               QStringLiteral("Hint on updating disks"), TMsgIcon::Information);
}
