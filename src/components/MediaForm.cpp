/*
 * Finds the drive whose mounted medium matches a catalogued disk, and shows the Insert Media
 * dialog while a removable medium is missing. FindMediaDrive climbs the tree to the disk node and
 * keeps the drives whose type accepts the disk's media type. It then probes each ready drive with
 * DriveHoldsDisk under a busy cursor. The dialog is built once per search and shown again after
 * each OK, which lists and probes the drives anew. When g_runner is set it replaces exec(), so
 * tests can answer the dialog.
 */
#include "components/MediaForm.h"

#include "components/DiskAnimation.h"
#include "components/WaitForms.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/VolumeInfo.h"
#include "platform/Drives.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

// Empty until SetMediaFormRunner installs one; FindMediaDrive then calls it in place of exec().
TMediaFormRunner g_runner;

// The buttons sit on one row at this y; the dialog's fixed height is this row plus 12, so 150 + 25
// + 12 = 187.
constexpr int kButtonTop = 150;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8; // the design distance between two buttons

// Diameter group of a diskette code; -1 for anything else.
int DisketteGroup(int code) {
    switch (code) {
    case mtFloppy525DD:
    case mtFloppy525HD:
        return 525;
    case mtFloppy35DD:
    case mtFloppy35HD:
    case mtFloppy35EHD:
        return 35;
    case mtFloppy8SD:
    case mtFloppy8DD:
        return 8;
    default:
        return -1;
    }
}

// Two things make a drive accept a disk: compatible media types, or both being diskettes of one
// diameter. For example, a mtFloppy35HD drive takes a mtFloppy35DD disk because both map to group
// 35. The group >= 0 test stops two non-diskette codes, both -1, from matching.
bool DriveAccepts(int driveType, int diskType) {
    if (MediaTypesCompatible(driveType, diskType)) return true;
    const int group = DisketteGroup(diskType);
    return group >= 0 && group == DisketteGroup(driveType);
}

bool IsRemovable(int code) {
    return code != mtHardDisk && code != mtNetwork && code != mtRAMDisk;
}

struct TDiskDeleter {
    void operator()(TDiskRecord* d) const { FreeDiskRecord(d); }
};

enum THolds { hdNo, hdMoved, hdInPlace };

// Whether the drive at root holds the medium of disk; a virtual disk's
// folder may lie where it was catalogued or on a medium mounted elsewhere.
THolds DriveHoldsDisk(const TDrive& drive, const TDiskRecord* disk) {
    // The probe reads the drive's present label, serial and type; a mismatch in any of them means
    // another medium is there.
    std::unique_ptr<TDiskRecord, TDiskDeleter> probe(NewDiskRecord());
    ReadVolumeInfo(drive.Root, probe.get());
    probe->MediaType = GetDriveMediaType(drive);
    if (probe->SerialNumber != disk->SerialNumber ||
        probe->VolumeLabel.View() != disk->VolumeLabel.View() ||
        !MediaTypesCompatible(probe->MediaType, disk->MediaType))
        return hdNo;
    // For a virtual disk only the folder is checked, not the capacity. The result is hdInPlace
    // when the folder found equals the catalogued root after cleanPath, or when no root was
    // stored. It is hdMoved when the folder is found at another path.
    if (disk->KindFlags & kfVirtual) {
        const QString root = QString::fromUtf8(RecordText(disk->VirtualRoot));
        const QString found = VirtualRootOnMedium(drive.Root, root);
        if (found.isEmpty()) return hdNo;
        return root.isEmpty() || found == QDir::cleanPath(root) ? hdInPlace : hdMoved;
    }
    // Archive disks skip the capacity test; other disks must also still have the catalogued
    // capacity.
    if (!(disk->KindFlags & kfArchive) &&
        GetDiskSpace(probe.get(), dsCapacity) != GetDiskSpace(disk, dsCapacity))
        return hdNo;
    return hdInPlace;
}

// The application-starting cursor for the length of a probe.
struct TProbeCursor {
    // The destructor restores the cursor, so the early returns inside the probe block also give it
    // back.
    TProbeCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TProbeCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TMediaForm::TMediaForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MediaForm"));
    setWindowTitle(QStringLiteral("Insert Media"));
    setProperty("HelpContext", 11090); // F1 and What's This: the manual's topic
    Animation = new TDiskAnimation(TDiskAnimation::akInsert, this);
    Animation->move((kWidth - Animation->width()) / 2, 12);
    NameLabel = new QLabel(this);
    NameLabel->setAlignment(Qt::AlignCenter);
    NameLabel->setTextFormat(Qt::PlainText);
    NameLabel->setGeometry(8, 72, kWidth - 16, 22);
    QFont bold = NameLabel->font();
    bold.setBold(true);
    NameLabel->setFont(bold);
    TypeLabel = new QLabel(this);
    TypeLabel->setAlignment(Qt::AlignCenter);
    TypeLabel->setGeometry(8, 98, kWidth - 16, 22);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    ManualButton = new QPushButton(QStringLiteral("Manual Select"), this);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(ManualButton, &QPushButton::clicked, this, [this] { done(kManualResult); });
    setFixedSize(kWidth, kButtonTop + kButtonHeight + 12);
    Animation->Start();
}

// Esc goes through the Cancel button, so it yields mrCancel, the same result as a click, instead
// of QDialog's own rejected code.
void TMediaForm::reject() {
    CancelButton->click();
}

void TMediaForm::showEvent(QShowEvent* event) {
    LayoutButtons();
    QDialog::showEvent(event);
}

void TMediaForm::LayoutButtons() {
    ManualButton->setVisible(ShowManual);
    const int count = ShowManual ? 3 : 2;
    // Centres the row in the fixed width. With three buttons, left = (340 - 270 - 16) / 2 = 27;
    // with two, (340 - 180 - 8) / 2 = 76.
    int left = (width() - count * kButtonWidth - (count - 1) * kButtonGap) / 2;
    for (QPushButton* b : {OKButton, CancelButton, ManualButton}) {
        // Manual Select comes last in the list, so stopping here lays out only OK and Cancel.
        if (b == ManualButton && !ShowManual) break;
        b->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
        left += kButtonWidth + kButtonGap;
    }
}

void SetMediaFormRunner(TMediaFormRunner runner) {
    g_runner = std::move(runner);
}

bool FindMediaDrive(TTreeNode* node, QString& drive, bool allowManual, bool ask) {
    drive.clear();
    TTreeNode* diskNode = node;
    // Climbs from node, itself included, to the nearest node whose record is a disk; if there is
    // none, the result is false with drive empty.
    while (diskNode && !(diskNode->Data && ItemKindIs(diskNode->Data->KindFlags, ikDisk)))
        diskNode = diskNode->Parent();
    if (!diskNode) return false;
    const auto* disk = static_cast<const TDiskRecord*>(diskNode->Data);
    const QString diskName = QString::fromStdString(diskNode->Text());

    std::vector<TDrive> candidates;
    for (const TDrive& d : DriveService().List())
        if (DriveAccepts(GetDriveMediaType(d), disk->MediaType)) candidates.push_back(d);
    if (candidates.empty()) {
        if (ask)
            MessageBox(QStringLiteral("Sorry, there is no such device installed that could "
                                      "accept this media type."),
                       QStringLiteral("No such device"), TMsgIcon::Information);
        return false;
    }

    std::unique_ptr<TMediaForm> form;
    for (;;) {
        {
            TProbeCursor cursor;
            // A folder found where it was catalogued wins over one found on
            // a medium that seems to be mounted elsewhere.
            QString moved;
            for (const TDrive& d : candidates) {
                if (!CheckDriveReady(d.Root, false)) continue;
                const THolds holds = DriveHoldsDisk(d, disk);
                if (holds == hdInPlace) {
                    drive = d.Root;
                    // Found: drive is set and the result is false, because true is kept for Manual
                    // Select.
                    return false;
                }
                // Only the first moved match is kept; an in-place match on a later drive still
                // wins.
                if (holds == hdMoved && moved.isEmpty()) moved = d.Root;
            }
            if (!moved.isEmpty()) {
                drive = moved;
                return false;
            }
        }
        if (!IsRemovable(disk->MediaType)) {
            if (ask) {
                QString text = QStringLiteral("The media you requested (") + diskName +
                               QStringLiteral(") was not found\r\nand does not seem to be "
                                              "removable.");
                if (allowManual)
                    text += QStringLiteral(" Please select \rthe appropriate drive yourself if "
                                           "available.");
                MessageBox(text, QStringLiteral("Non-Removable Media"), TMsgIcon::Information);
            }
            // A fixed medium is never prompted for; the result lets the caller offer manual
            // selection only when allowManual is set.
            return allowManual;
        }
        // Looked for without asking: a removable medium that is not there
        // is not asked for either.
        if (!ask) return false;
        // Built on the first prompt only; later rounds show the same dialog with the same labels.
        if (!form) {
            // A disabled main window (a progress window is up) would disable
            // its child dialog too.
            QWidget* main = WaitMainWindow();
            form = std::make_unique<TMediaForm>(main && main->isEnabled() ? main : nullptr);
            form->ShowManual = allowManual;
            form->NameLabel->setText(diskName);
            form->TypeLabel->setText(QStringLiteral("(Media type: ") +
                                     GetMediaTypeName(disk->MediaType, disk->KindFlags) +
                                     QStringLiteral(")"));
        }
        const int result = g_runner ? g_runner(*form) : form->exec();
        if (result == TMediaForm::kManualResult) return true;
        // Cancel, or any result other than OK and Manual Select, ends the search with drive empty.
        if (result != mrOk) return false;
        // A medium may have been inserted (and mounted) meanwhile.
        candidates.clear();
        for (const TDrive& d : DriveService().List())
            if (DriveAccepts(GetDriveMediaType(d), disk->MediaType)) candidates.push_back(d);
    }
}
