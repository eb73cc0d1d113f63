// The Add New Disk / Update Disk dialog: the user picks a drive (a mounted
// file system) or a folder of it, the catalog and the disk's name and scan
// options; the inserted medium is matched against the disks of the catalog.
// The scan itself runs afterwards, started by the Add Disk command.
//
// Drives have no letters here: each drive button carries the drive's root,
// its caption is the volume label or the mount point, and a shortcut key
// taken from the caption stands in for the letter.
#pragma once

#include "core/ItemRecords.h"

#include <QDialog>
#include <QStringList>
#include <QToolButton>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TIconImageList;
class TIconList;
class TTreeNode;

class TDriveButton final : public QToolButton {
    Q_OBJECT
public:
    TDriveButton(const QString& root, const QString& caption, uint8_t mediaType, QWidget* parent);

    QString Root;        // the drive (mount point)
    QString Caption;     // label or mount point
    QChar Shortcut;      // the key that selects this drive
    uint8_t MediaType;   // as found when the button was built
    QString VirtualRoot; // absolute path of the chosen folder ending in "/"; empty: whole drive
    QLabel* Label = nullptr;
};

class TAddDiskForm final : public QDialog {
    Q_OBJECT
public:
    explicit TAddDiskForm(QWidget* parent = nullptr);
    ~TAddDiskForm() override;

    // Dialog state.
    uint8_t AddMode = 1; // 1 add a new disk, 0 update UpdateNode
    TDriveButton* CurrentButton = nullptr;
    TTreeNode* UpdateNode = nullptr;
    int SameDiskCount = 0;
    uint8_t ChangeSerial = 0;
    TDiskRecord* NewDiskInfo = nullptr; // owned
    QStringList DriveRoots;             // the drives the buttons were built for
    std::vector<TTreeNode*> DiskCandidates;
    std::vector<TDriveButton*> DriveButtons;

    // Scan state the scan engine reports back.
    uint8_t ScanCancelled = 0;
    uint8_t ScanCompleted = 0;

    // Controls.
    QWidget* DriveArea;
    QLabel* EmptyDriveLabel;
    QLabel* DiskNameLabel;
    QLineEdit* DiskName;
    QComboBox* DatabaseList;
    QCheckBox* VirtualRootCheck;
    QLabel* VirtualRootLabel;
    QPushButton* AdvancedBtn;
    QPushButton* DiskInfoBtn;
    QWidget* OptionsPanel;
    QCheckBox* BrowseArchiveCheck;
    QCheckBox* Import4DOSCheck;
    QCheckBox* ImportBBSCheck;
    QCheckBox* KeepCurrentCheck;
    QComboBox* ImportDescCombo;
    QCheckBox* ImportCommentCheck;
    QCheckBox* ImportDizCheck;
    QCheckBox* EjectMediaCheck;
    QGroupBox* ArchiveGroup;
    QCheckBox* ArchiveQuickScan;
    QCheckBox* ArchiveDescOnly;
    QCheckBox* DefaultCheck;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QStatusBar* StatusBar;

    // The catalog node chosen in DatabaseList, nullptr when none.
    TTreeNode* SelectedCatalog() const;
    TDriveButton* ButtonFor(const QString& root) const;
    // True when the drives now mounted differ from DriveRoots.
    bool DrivesChanged() const;

    void PrepareForm(QObject* sender);
    void SelectDrive(TDriveButton* button);
    TTreeNode* FindMatchingDisks(TDiskRecord* diskInfo, const QString& root);
    bool MediaMatches() const;
    void UpdateStatusLine();
    void SetupDialog(QObject* sender);
    void OKBtnClick();
    // What happens when the dialog is shown, becomes active and is hidden;
    // called from the events, public for tests that drive the dialog.
    void FormShow();
    void FormActivate();
    void FormHide();

    static constexpr int kHelpContext = 10000;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildDriveButtons();
    void DriveButtonClick(TDriveButton* button);
    void VirtualRootCheckClick();
    void DatabaseListChange();
    void KeepCurrentCheckClick();
    void ClearNewDiskInfo();
    bool HandleDriveKey(QKeyEvent* event, bool typedIntoEdit);
    void CopyOptionsFromSettings();
    void SaveOptionsToSettings();
    void LayoutForm(int fitting, bool center);
    // The width the status line needs for the shown drives' longest text.
    int StatusLineWidth() const;

    std::unique_ptr<TIconImageList> m_largeImages;
    std::unique_ptr<TIconImageList> m_smallImages;
    std::unique_ptr<TIconList> m_icons;
    int m_columnStep = 45; // of the drive buttons, as their captions need
    int m_rowStep = 65;
    int m_labelHeight = 0;    // of the tallest caption
    bool m_selecting = false; // SelectDrive runs
    bool m_activated = false; // FormActivate ran for this showing
};

// The dialog of the running program; nullptr until created.
extern TAddDiskForm* AddDiskForm;
