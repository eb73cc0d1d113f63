// "Select Disk": shown by the Add Disk dialog when several catalogued disks
// match the inserted medium. Result 1 updates the focused disk, 6 adds the
// medium as a new disk, 2 cancels.
#pragma once

#include <QDialog>

#include <vector>

class QMenu;
class QPushButton;
class TExtListView;
struct TDiskRecord;
struct TItemHeader;

class TDiskSelectForm final : public QDialog {
    Q_OBJECT
public:
    explicit TDiskSelectForm(QWidget* parent = nullptr);
    ~TDiskSelectForm() override;

    // Disk records, filled by the Add Disk dialog.
    std::vector<TItemHeader*> DiskCandidates;
    int SortColumn = 0;
    bool SortReversed = false;

    TExtListView* DisksListView;
    QPushButton* UpdateBtn;
    QPushButton* NewBtn;
    QPushButton* CancelBtn;
    QPushButton* HintBtn;
    QMenu* DiskPopup;
    QAction* DiskUpdateMenu;
    QAction* DiskPropertiesMenu;

    static constexpr int kUpdate = 1, kAddAsNew = 6, kCancel = 2;

    // Fills the list from DiskCandidates and focuses its first row.
    void FormShow();
    // A cell's text as the list shows it.
    QString CellText(int row, int column) const;
    // The candidate of the focused row, nullptr when none.
    TDiskRecord* FocusedDisk() const;
    void ColumnClick(int column);
    void HintBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    void GetItemInfo(int item, int subItem, int& image, QString& text) const;
};

// The chooser of the running Add Disk command; nullptr outside it.
extern TDiskSelectForm* DiskSelectForm;
