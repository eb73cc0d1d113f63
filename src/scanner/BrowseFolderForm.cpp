#include "scanner/BrowseFolderForm.h"

#include "platform/MessageService.h"
#include "scanner/FolderTree.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TBrowseFolderForm* BrowseFolderForm = nullptr;

TBrowseFolderForm& GetBrowseFolderForm() {
    if (!BrowseFolderForm) BrowseFolderForm = new TBrowseFolderForm();
    return *BrowseFolderForm;
}

QString NewFolderName(const QString& folder) {
    const QDir dir(folder);
    QString name = QStringLiteral("New Folder");
    for (int n = 1; dir.exists(name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    return name;
}

TBrowseFolderForm::TBrowseFolderForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Folder"));
    DirTree = new TFolderTree(this);
    DirLabel = new QLabel(this);
    DirLabel->setTextFormat(Qt::PlainText);
    DirLabel->setMinimumWidth(300);
    CustomCheckBox = new QCheckBox(this);
    NewFolderBtn = new QPushButton(QStringLiteral("New Folder"), this);
    RenameBtn = new QPushButton(QStringLiteral("Rename"), this);
    DeleteBtn = new QPushButton(QStringLiteral("Delete"), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OKBtn->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(NewFolderBtn);
    buttons->addWidget(RenameBtn);
    buttons->addWidget(DeleteBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DirLabel);
    layout->addWidget(DirTree, 1);
    layout->addWidget(CustomCheckBox);
    layout->addLayout(buttons);
    resize(380, 420);

    connect(DirTree, &QTreeWidget::currentItemChanged, this,
            [this] { DirLabel->setText(DirTree->GetSelectedPath()); });
    connect(DirTree, &TFolderTree::NodeEdited, this,
            [this](QTreeWidgetItem* node, const QString&, const QString& newName) {
                FinishRename(node, newName);
            });
    connect(NewFolderBtn, &QPushButton::clicked, this, &TBrowseFolderForm::NewFolderBtnClick);
    connect(RenameBtn, &QPushButton::clicked, this, &TBrowseFolderForm::RenameBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TBrowseFolderForm::DeleteBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TBrowseFolderForm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TBrowseFolderForm::reject);
}

void TBrowseFolderForm::FormActivate() {
    CustomCheckBox->setVisible(ShowCustomCheck);
    DirTree->ReadOnly = ReadOnlyMode;
    NewFolderBtn->setVisible(!ReadOnlyMode);
    RenameBtn->setVisible(!ReadOnlyMode);
    DeleteBtn->setVisible(!ReadOnlyMode);
    if (QTreeWidgetItem* node = DirTree->currentItem()) DirTree->scrollToItem(node);
    DirLabel->setText(DirTree->GetSelectedPath());
    DirTree->setFocus();
}

void TBrowseFolderForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TBrowseFolderForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    DirTree->SetSelectDrive(QString());
}

void TBrowseFolderForm::accept() {
    DirTree->EndEdit(true);
    done(1);
}

void TBrowseFolderForm::reject() {
    DirTree->EndEdit(false);
    done(2);
}

void TBrowseFolderForm::NewFolderBtnClick() {
    QTreeWidgetItem* parent = DirTree->currentItem();
    if (!parent) return;
    const QString folder = TFolderTree::PathOf(parent);
    const QString name = NewFolderName(folder);
    if (!QDir(folder).mkdir(name)) {
        MessageBox(QStringLiteral("Can't craate new folder!"), QStringLiteral("Error"),
                   TMsgIcon::Error);
        return;
    }
    QTreeWidgetItem* node = DirTree->AddSubDir(parent, folder + name);
    DirTree->EditNode(node);
}

void TBrowseFolderForm::RenameBtnClick() {
    DirTree->EditNode(DirTree->currentItem());
}

void TBrowseFolderForm::FinishRename(QTreeWidgetItem* node, const QString& newName) {
    const QString path = TFolderTree::PathOf(node);
    QString parent = path;
    parent.chop(1);
    parent = parent.left(parent.lastIndexOf(QLatin1Char('/')) + 1);
    // A name with a "/" would move the folder elsewhere: that is no rename.
    const bool ok = !newName.isEmpty() && !newName.contains(QLatin1Char('/')) &&
                    !QFileInfo::exists(parent + newName) &&
                    QDir().rename(path.chopped(1), parent + newName);
    if (ok) {
        DirTree->RenameNode(node, newName);
        DirLabel->setText(DirTree->GetSelectedPath());
    } else {
        MessageBox(QStringLiteral("Operating system has denied raneming this folder"),
                   QStringLiteral("Error"), TMsgIcon::Error);
    }
}

void TBrowseFolderForm::DeleteBtnClick() {
    QTreeWidgetItem* node = DirTree->currentItem();
    if (!node || !node->parent()) return; // a drive is never deleted
    const QString path = TFolderTree::PathOf(node);
    QDir dir(path);
    if (!dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        MessageBox(QStringLiteral("Selected folder is not emtpy, deleting denied!"),
                   QStringLiteral("Error"), TMsgIcon::Warning);
        return;
    }
    if (!QDir().rmdir(path)) {
        MessageBox(QStringLiteral("Operating system has denied deleting this folder!"),
                   QStringLiteral("Error"), TMsgIcon::Error);
        return;
    }
    QTreeWidgetItem* parent = node->parent();
    const int index = parent->indexOfChild(node);
    QTreeWidgetItem* next = parent->child(index + 1);
    if (!next && index > 0) next = parent->child(index - 1);
    DirTree->setCurrentItem(next ? next : parent);
    DirTree->DeleteNode(node);
}
