/*
 * Builds the import dialog and keeps its parts in step. A selection in the folder tree lists that
 * folder's ".dsk" files. A change of the list's current row runs CheckDatabase on the chosen file,
 * and its verdict fills the title and disk-count labels and enables or disables OK. DatabaseValid
 * keeps the latest verdict, so a double-click accepts only a database that passed the check.
 */
#include "scanner/ImportForm.h"

#include "components/DirTree.h"
#include "scanner/MorvellanImport.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Cleared by the destructor only while it still points at the dialog being destroyed, so a newer
// dialog assigned here is left alone.
TImportForm* ImportForm = nullptr;

TImportForm::TImportForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("Import from Morvellan"));
    setProperty("HelpContext", 11070); // F1 and What's This: the manual's topic
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Select Drive and Folder:"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Morvellan databases:"), this), 0, 1);
    DirTree = new TDirTree(this);
    DirTree->ReadOnStart = true;
    FileListBox = new QListWidget(this);
    FileListBox->setSortingEnabled(true);
    lists->addWidget(DirTree, 1, 0);
    lists->addWidget(FileListBox, 1, 1);
    lists->setColumnStretch(0, 3);
    lists->setColumnStretch(1, 2);
    layout->addLayout(lists, 1);

    DBName = new QLabel(this);
    DBName->setTextFormat(Qt::PlainText);
    QFont bold = DBName->font();
    bold.setBold(true);
    DBName->setFont(bold);
    DisksLabel = new QLabel(this);
    layout->addWidget(DBName);
    layout->addWidget(DisksLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("C&ancel"), this);
    OKBtn->setDefault(true);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    resize(560, 400);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The tree reports the changed item, but the list is rebuilt from GetSelectedPath instead.
    DirTree->OnChange = [this](QStandardItem*) { DirTreeChange(); };
    connect(FileListBox, &QListWidget::currentRowChanged, this, [this] { FileListBoxChange(); });
    connect(FileListBox, &QListWidget::itemDoubleClicked, this, [this] { FileListBoxDblClick(); });

    // The tree opens at the folder the list starts in.
    SetListFolder(QDir::currentPath() + u'/');
    DirTree->BuildDriveList();
    DirTree->OpenPath(QDir::currentPath() + u'/');
    FileListBoxChange();
}

TImportForm::~TImportForm() {
    if (ImportForm == this) ImportForm = nullptr;
}

void TImportForm::SetListFolder(const QString& folder) {
    m_folder = folder;
    FileListBox->clear();
    if (!folder.isEmpty()) {
        // Databases made on DOS have upper-case names: the mask ignores case.
        const QStringList names = QDir(folder).entryList(
            {QStringLiteral("*.dsk")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names)
            if (name.endsWith(QLatin1String(".dsk"), Qt::CaseInsensitive))
                FileListBox->addItem(name);
    }
    // With no current row, SelectedFile is empty, so the check below shows "(no database
    // selected)" and OK stays disabled until a file is picked.
    FileListBox->setCurrentRow(-1);
    FileListBoxChange();
}

QString TImportForm::SelectedFile() const {
    const QListWidgetItem* item = FileListBox->currentItem();
    // Both the row and the folder are needed: after a "?" selection the folder is empty even if a
    // stale row existed.
    if (!item || m_folder.isEmpty()) return {};
    return QDir(m_folder).filePath(item->text());
}

void TImportForm::DirTreeChange() {
    const QString path = DirTree->GetSelectedPath();
    // "?" stands for no selection and clears the list.
    SetListFolder(path == QLatin1String("?") ? QString() : path);
}

void TImportForm::FileListBoxChange() {
    const morvellan::TDatabaseCheck check = morvellan::CheckDatabase(SelectedFile());
    DatabaseValid = check.Valid;
    DBName->setText(check.Title);
    DisksLabel->setText(check.DiskCount);
    OKBtn->setEnabled(check.Valid);
}

void TImportForm::FileListBoxDblClick() {
    // click() emits clicked, which is connected to accept, so a double-click on a valid database
    // ends the dialog like OK.
    if (DatabaseValid) OKBtn->click();
}
