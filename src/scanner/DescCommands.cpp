/*
 * Runs the description dialogs for the main window's commands. Each form is created on first use
 * with the given parent, kept in its global pointer and reused afterwards. Export and import take
 * the dialog's result, then do the work and show any problems in a message box. The assistant
 * returns the edited text.
 */
#include "scanner/DescCommands.h"

#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "core/WaitWindow.h"
#include "platform/MessageService.h"
#include "scanner/DescAssistForm.h"
#include "scanner/DialogRunner.h"
#include "scanner/ExportDescForm.h"
#include "scanner/ImportForm.h"
#include "scanner/MorvellanImport.h"

#include <QPlainTextEdit>

void ExportDescriptionsDialog(TTreeNode* node, const QString& drive, QWidget* parent) {
    if (!ExportDescForm) ExportDescForm = new TExportDescForm(parent);
    // Target drive and node are set before FormShow so the dialog prepares from the current item.
    ExportDescForm->TargetDrive = drive;
    ExportDescForm->TargetNode = node;
    ExportDescForm->FormShow();
    if (RunModal(*ExportDescForm) != QDialog::Accepted) return;
    QString problems;
    {
        // The wait window closes at the end of this scope, before any warning is shown.
        TWaitWindowGuard wait(QStringLiteral("Exporting descriptions"), false, false);
        SetBusyState(QStringLiteral("Exporting descriptions to media, please wait..."), 3);
        problems = ExportProblemsText(ExportDescForm->ExportNode(node));
        SetBusyState(QString(), 0);
    }
    if (!problems.isEmpty())
        MessageBox(problems, QStringLiteral("Exporting Descriptions"), TMsgIcon::Warning);
}

TTreeNode* ImportDatabaseCommand(TTreeNodes& tree, QWidget* parent) {
    if (!ImportForm) ImportForm = new TImportForm(parent);
    // The folder may have changed since the dialog was last shown.
    ImportForm->SetListFolder(ImportForm->ListFolder());
    // If the dialog is cancelled, or OK is pressed on a file the dialog did not mark valid,
    // nothing is imported and nullptr is returned.
    if (RunModal(*ImportForm) != QDialog::Accepted || !ImportForm->DatabaseValid) return nullptr;
    QString error;
    TTreeNode* node = morvellan::ImportDatabase(tree, ImportForm->SelectedFile(), &error);
    if (!node)
        MessageBox(QStringLiteral("The Morvellan database could not be imported.\r\n") + error,
                   QStringLiteral("Problem"), TMsgIcon::Error);
    return node;
}

std::optional<QString> DescriptionAssistantCommand(TTreeNode* node, TFileRecord* file,
                                                   QWidget* parent) {
    if (!DescAssistForm) DescAssistForm = new TDescAssistForm(parent);
    DescAssistForm->LoadItem(node, file);
    const bool ok = RunModal(*DescAssistForm) == QDialog::Accepted;
    // The text is taken whichever way the dialog closed, and the loaded file's text is dropped
    // from the kept window.
    const QString text = DescAssistForm->DescMemo->toPlainText();
    DescAssistForm->FileMemo->clear();
    if (!ok) return std::nullopt;
    QString stored = text;
    // Line feeds go back to the CR LF that LoadItem removed: "a\nb" is stored as "a\r\nb".
    stored.replace(u'\n', QLatin1String("\r\n"));
    return stored;
}
