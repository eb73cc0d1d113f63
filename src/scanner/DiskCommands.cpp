/*
 * Runs the add-disk and update-disk commands. The user picks a drive and a catalog in the add-disk
 * form, the settings and the form's controls become the scan engine's options, the engine scans,
 * and the outcome is reported in a message box. The disk chooser exists only for one command,
 * while the add-disk form is kept between commands and rebuilt only when the drives have changed.
 * SetupScanFromDialog must run after the dialog and after the serial question, so that the engine
 * sees the final choices.
 */
#include "scanner/DiskCommands.h"

#include "components/WaitForms.h"
#include "core/CatalogHooks.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/WaitWindow.h"
#include "platform/MessageService.h"
#include "scanner/AddDiskForm.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/DialogRunner.h"
#include "scanner/DiskSelectForm.h"
#include "scanner/ScanEngine.h"
#include "scanner/SerialAskForm.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <memory>

// Root of the drive of the last scan MenuAddDiskClick started; it is set before the scan, so it
// holds even when the scan fails.
QString LastDriveLetter;

namespace {

// The chooser lives for the length of one command.
struct TChooserScope {
    // Construction fills the shared DiskSelectForm pointer and destruction deletes it and sets it
    // back to null, so the chooser ends with the command on every return path.
    TChooserScope() { DiskSelectForm = new TDiskSelectForm(WaitMainWindow()); }
    ~TChooserScope() {
        delete DiskSelectForm;
        DiskSelectForm = nullptr;
    }
};

} // namespace

// Empty when no drive is chosen or the virtual-root box is off; otherwise the button's root
// without trailing slashes, keeping a lone one: "/data//" becomes "/data", and "/" stays "/".
QString ScanVirtualRoot(const TAddDiskForm& form) {
    if (!form.CurrentButton || !form.VirtualRootCheck->isChecked()) return {};
    QString root = form.CurrentButton->VirtualRoot;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

void SetupScanFromDialog(const TAddDiskForm& form, TScanEngine& engine) {
    TScanOptions& o = engine.Options;
    // The settings give the base options (the flag tells whether this is an update); the dialog's
    // controls then override the options the dialog shows.
    o = ScanOptionsFromSettings(Settings(), form.UpdateNode != nullptr);
    o.KeepCurrentCheck = form.KeepCurrentCheck->isChecked();
    // Only index 1 maps to 1; every other index, including -1 for no selection, gives 0.
    o.ImportDescCombo = form.ImportDescCombo->currentIndex() == 1 ? 1 : 0;
    o.BrowseArchiveCheck = form.BrowseArchiveCheck->isChecked();
    o.ImportCommentCheck = form.ImportCommentCheck->isChecked();
    o.ImportDizCheck = form.ImportDizCheck->isChecked();
    o.ImportBBSCheck = form.ImportBBSCheck->isChecked();
    o.Import4DOSCheck = form.Import4DOSCheck->isChecked();
    // Disabled: the drive's medium cannot be taken out.
    o.EjectMediaCheck = form.EjectMediaCheck->isChecked() && form.EjectMediaCheck->isEnabled();
    o.ArchiveQuickScan = form.ArchiveQuickScan->isChecked();
    o.ArchiveDescOnly = form.ArchiveDescOnly->isChecked();
    engine.DiskName = form.DiskName->text().toStdString();
    engine.CatalogNode = form.SelectedCatalog();
    engine.UpdateNode = form.UpdateNode;
    // ChangeSerial may have been set after the dialog closed, by the serial question, so it is
    // taken from the form rather than from a control.
    engine.ChangeSerial = form.ChangeSerial;
}

void MenuAddDiskClick(TAddDiskSender sender, TTreeNode* target) {
    // An unset hook counts as no search running.
    if (AddDiskHooks().SearchRunning && AddDiskHooks().SearchRunning()) {
        MessageBox(QStringLiteral("Sorry, updating catalog is not possible while search is in "
                                  "progress.\rPlease cancel the search or wait for search to "
                                  "finish."),
                   QStringLiteral("Can't Update Data"), TMsgIcon::Information);
        return;
    }
    // Made before the early returns below, so the chooser lives through the dialog and the scan
    // and is freed on every exit.
    const TChooserScope chooser;

    const bool update = sender == TAddDiskSender::TreeMenuUpdateDisk ||
                        sender == TAddDiskSender::ListMenuUpdateDisk;
    // An update needs a target that holds a disk record; anything else ends the command without a
    // message.
    if (update && !(target && target->Data && ItemKind(target->Data->KindFlags) == ikDisk)) return;
    // A kept form built for an older set of drives is destroyed under a wait cursor and then
    // created anew.
    if (AddDiskForm && AddDiskForm->DrivesChanged()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        delete AddDiskForm;
        AddDiskForm = nullptr;
        QApplication::restoreOverrideCursor();
    }
    if (!AddDiskForm) AddDiskForm = new TAddDiskForm(WaitMainWindow());
    TAddDiskForm& form = *AddDiskForm;
    // AddMode 0 is an update and 1 is an add; UpdateNode holds the disk being updated, or null.
    form.AddMode = update ? 0 : 1;
    form.UpdateNode = update ? target : nullptr;
    form.PrepareForm(nullptr);
    // Without a drive or a catalog there is nothing to scan or to scan into.
    if (RunModal(form) != 1 || !form.CurrentButton || !form.SelectedCatalog()) return;

    // A folder added as a second virtual disk is told apart by its folder;
    // a new serial would make the drive's other disks unrecognisable.
    if (form.AddMode == 1 && !form.UpdateNode && form.SameDiskCount > 0 &&
        ScanVirtualRoot(form).isEmpty()) {
        const TSettings& s = Settings();
        // The serial changes only when the settings allow it, and only after asking when
        // AskBeforeSerialChange is set.
        if (s.AllowSerialChange) {
            if (!s.AskBeforeSerialChange) {
                form.ChangeSerial = 1;
            } else {
                TSerialAskForm ask(&form);
                // Only a result of 6 from the question turns the change on; any other answer keeps
                // the serial.
                if (RunModal(ask) == 6) form.ChangeSerial = 1;
            }
        }
    }

    LastDriveLetter = form.CurrentButton->Root;
    TScanEngine engine;
    SetupScanFromDialog(form, engine);
    {
        const TWaitUpdateGuard progress;
        // Reset first, so that a form kept from an earlier command never carries that command's
        // outcome.
        form.ScanCompleted = 0;
        form.ScanCancelled = 0;
        engine.ScanDisk(form.CurrentButton->Root, ScanVirtualRoot(form));
        form.ScanCompleted = engine.ScanCompleted;
        form.ScanCancelled = engine.ScanCancelled;
        // The catalog has changed, so an open search window rebuilds its scope and the commands
        // refresh.
        if (hooks::SearchWindowExists()) hooks::RebuildSearchScope();
        hooks::UpdateCommands();
    }
    // A scan neither completed nor cancelled failed; a cancel shows no message.
    if (!form.ScanCompleted && !form.ScanCancelled) {
        // The reason, when the walk knows it (the folder and the system's
        // word), follows the general text.
        QString text =
            QStringLiteral("The disk scan was terminated and canceled due to an error "
                           "encountered in the process. Please check if data on the media "
                           "is valid, and there is no damage to media itself (like "
                           "scratches on CD-ROM surface).");
        if (!engine.ScanError.empty())
            text += QStringLiteral("\r\r") + QString::fromStdString(engine.ScanError);
        MessageBox(text, QStringLiteral("Error"), TMsgIcon::Error);
    } else if (form.ScanCompleted && !engine.ScanNotes().isEmpty()) {
        // Parts that could not be read do not fail the scan, but the user
        // hears of them.
        MessageBox(engine.ScanNotes().join(QStringLiteral(".\r")) + QStringLiteral("."),
                   QStringLiteral("Warning"), TMsgIcon::Warning);
    }
}
