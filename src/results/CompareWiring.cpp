#include "results/CompareWiring.h"

#include "components/MediaForm.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/WaitWindow.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "platform/MessageService.h"
#include "results/CompareForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

// The selected disk or folder compared with its medium, after the user
// confirmed and the medium was found.
void CompareSelectedWithMedia(TMainForm& form) {
    TTreeNode* node = form.SelectedNode();
    // An archive member's comparison is its archive's folder's.
    while (node && node->Data && ItemKind(node->Data->KindFlags) == ikFolder &&
           (node->Data->KindFlags & kfArchive) && node->Parent())
        node = node->Parent();
    if (!node || !node->Data) return;
    const uint8_t kind = ItemKind(node->Data->KindFlags);
    if (kind != ikDisk && kind != ikFolder) return;
    QString word = QStringLiteral("folder");
    if (kind == ikDisk) {
        const auto* disk = static_cast<const TDiskRecord*>(node->Data);
        word = GetMediaTypeName(disk->MediaType, disk->KindFlags);
        if (disk->MediaType != 10 && disk->MediaType != 12) word = word.toLower();
    }
    const QString quoted = u'"' + QString::fromStdString(node->Text()) + u'"';
    if (MessageBox(QStringLiteral("About to compare ") + word + u' ' + quoted +
                       QStringLiteral(" in catalog to original media, please confirm."),
                   QStringLiteral("Compare to media"), TMsgIcon::Warning, mbOK | mbCancel) != mrOk)
        return;
    QString drive;
    FindMediaDrive(node, drive, false, true);
    if (drive.isEmpty()) return;
    SetBusyState(QStringLiteral("Comparing data in catalog to media, please wait"), 3);
    const int changes = RunCompareWithMedia(node, drive);
    SetBusyState(QString(), 0);
    if (changes == 0)
        MessageBox(QStringLiteral("No changes have been detected on the media. Catalog data for ") +
                       word + u' ' + quoted + QStringLiteral(" is up to date."),
                   QStringLiteral("No changes detected"), TMsgIcon::Information);
}

} // namespace

void InstallCompareCommands(TMainForm& form) {
    QMenu* file =
        form.menuBar()->actions().value(0) ? form.menuBar()->actions()[0]->menu() : nullptr;
    if (!file) return;
    const QList<QAction*> items = file->actions();
    const qsizetype exit = items.indexOf(form.MenuExit);
    QAction* before = exit > 0 ? items[exit - 1] : form.MenuExit;
    auto* compare = new QAction(QStringLiteral("Co&mpare with Media..."), &form);
    compare->setObjectName(QStringLiteral("MenuCompare"));
    QObject::connect(compare, &QAction::triggered, &form,
                     [&form] { CompareSelectedWithMedia(form); });
    auto* check = new QAction(QStringLiteral("&Check Files Against Catalog..."), &form);
    check->setObjectName(QStringLiteral("MenuCheckCat"));
    QObject::connect(check, &QAction::triggered, &form, [] { RunCheckFiles(); });
    file->insertAction(before, compare);
    file->insertAction(before, check);
    SetCommandAvailable("MenuCompare", true);
    SetCommandAvailable("MenuCheckCat", true);
    if (QToolButton* button = MainToolbarButton(form, "ButtonCompare")) {
        QObject::connect(button, &QToolButton::clicked, &form,
                         [&form] { CompareSelectedWithMedia(form); });
        SetCommandAvailable("ButtonCompare", true);
    }
}
