/*
 * A folder picker over a drive-and-folder tree, created once on demand and shared through the
 * BrowseFolderForm pointer. Callers set ReadOnlyMode, ShowCustomCheck and an optional drive lock
 * before showing; showEvent applies them and hideEvent drops the lock. In read-write mode the
 * buttons make, rename and delete folders on disk first and change the tree only after the system
 * agrees. A rename runs from EditNode through the delegate's editor and the model's itemChanged
 * into NodeChanged and then FinishRename, with m_editNode marking the one node being edited.
 */
#include "scanner/BrowseFolderForm.h"

#include "components/DirTree.h"
#include "components/WaitForms.h"
#include "platform/MessageService.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

TBrowseFolderForm* BrowseFolderForm = nullptr;

namespace {

// Remembers the editor of a name edit, so that OK and Cancel can end it.
class TEditDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps each editor it makes in Editor; the QPointer turns null once the view deletes that
    // editor, which EndEdit checks before using it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        Editor = editor;
        return editor;
    }
    // Mutable so the const createEditor can store into it; it holds only the latest editor made.
    mutable QPointer<QWidget> Editor;
};

QString PathOf(const TDirTree* tree, const QStandardItem* node) {
    return tree->NodePath(node);
}

} // namespace

// Made on first use as a child of the main window; the destructor clears the pointer, so a call
// after the dialog is gone makes a new one.
TBrowseFolderForm& GetBrowseFolderForm() {
    if (!BrowseFolderForm) BrowseFolderForm = new TBrowseFolderForm(WaitMainWindow());
    return *BrowseFolderForm;
}

// Names are tried relative to folder until one is free: with "New Folder" and "New Folder (1)"
// present, n reaches 2 and "New Folder (2)" is returned.
QString NewFolderName(const QString& folder) {
    const QDir dir(folder);
    QString name = QStringLiteral("New Folder");
    for (int n = 1; dir.exists(name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    return name;
}

TBrowseFolderForm::TBrowseFolderForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Folder"));
    setProperty("HelpContext", 11082); // F1 and What's This: the manual's topic
    DirTree = new TDirTree(this);
    // EndEdit casts DirTree->itemDelegate() back to this type, so the tree must keep this
    // delegate.
    auto* delegate = new TEditDelegate(DirTree);
    DirTree->setItemDelegate(delegate);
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

    // The label follows the current node, so it always shows the path that OK would pick.
    connect(DirTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { DirLabel->setText(DirTree->GetSelectedPath()); });
    connect(DirTree->TreeModel(), &QStandardItemModel::itemChanged, this,
            &TBrowseFolderForm::NodeChanged);
    // Runs when any name edit ends, kept or dropped: the node stops being editable, so only
    // EditNode opens it again.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        if (m_editNode) m_editNode->setEditable(false);
        m_editNode = nullptr;
    });
    connect(NewFolderBtn, &QPushButton::clicked, this, &TBrowseFolderForm::NewFolderBtnClick);
    connect(RenameBtn, &QPushButton::clicked, this, &TBrowseFolderForm::RenameBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TBrowseFolderForm::DeleteBtnClick);
    // accept and reject end an open name edit before closing; the result is 1 for OK and 2 for
    // Cancel.
    connect(OKBtn, &QPushButton::clicked, this, &TBrowseFolderForm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TBrowseFolderForm::reject);
}

void TBrowseFolderForm::LockToDrive(const QString& root) {
    DirTree->SelectDrive = root;
    DirTree->Reload();
}

TBrowseFolderForm::~TBrowseFolderForm() {
    if (BrowseFolderForm == this) BrowseFolderForm = nullptr;
}

void TBrowseFolderForm::FormActivate() {
    // Runs on every show, so the flags a caller set beforehand take effect each time.
    CustomCheckBox->setVisible(ShowCustomCheck);
    NewFolderBtn->setVisible(!ReadOnlyMode);
    RenameBtn->setVisible(!ReadOnlyMode);
    DeleteBtn->setVisible(!ReadOnlyMode);
    DirTree->scrollTo(DirTree->currentIndex());
    DirLabel->setText(DirTree->GetSelectedPath());
    DirTree->setFocus();
}

void TBrowseFolderForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TBrowseFolderForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // The drive lock is cleared on hide, so the next caller sees every drive unless it locks
    // again; the reload is skipped when nothing was locked.
    if (!DirTree->SelectDrive.isEmpty()) LockToDrive(QString());
}

void TBrowseFolderForm::EditNode(QStandardItem* node) {
    // A top-level node has no parent item and is never edited. The node is editable only while its
    // edit lasts.
    if (!node || !node->parent()) return; // a drive keeps its name
    m_editNode = node;
    m_editOld = node->text();
    node->setEditable(true);
    const QModelIndex index = DirTree->TreeModel()->indexFromItem(node);
    DirTree->setCurrentIndex(index);
    DirTree->edit(index);
}

bool TBrowseFolderForm::Editing() const {
    return m_editNode != nullptr;
}

void TBrowseFolderForm::EndEdit(bool commit) {
    auto* delegate = static_cast<TEditDelegate*>(DirTree->itemDelegate());
    if (!Editing() || !delegate->Editor) return;
    // commitData writes the editor's text into the model, which emits itemChanged and so runs
    // NodeChanged and the rename before closeEditor ends the edit.
    if (commit) emit delegate->commitData(delegate->Editor);
    emit delegate->closeEditor(delegate->Editor, QAbstractItemDelegate::NoHint);
}

void TBrowseFolderForm::NodeChanged(QStandardItem* node) {
    // Only a real change to the node being edited renames; an unchanged name or another item's
    // change is ignored. m_editNode is cleared first, so the closeEditor handler that follows
    // finds no edit.
    if (node != m_editNode || node->text() == m_editOld) return;
    const QString newName = node->text();
    m_editNode = nullptr;
    node->setEditable(false);
    {
        // The node shows the new name only once the folder has it.
        const QSignalBlocker block(DirTree->TreeModel());
        // The model's signals are blocked, so this setText does not come back here as another
        // itemChanged.
        node->setText(m_editOld);
    }
    FinishRename(node, newName);
}

void TBrowseFolderForm::accept() {
    EndEdit(true);
    done(1);
}

void TBrowseFolderForm::reject() {
    EndEdit(false);
    done(2);
}

void TBrowseFolderForm::NewFolderBtnClick() {
    QStandardItem* parent = DirTree->TreeModel()->itemFromIndex(DirTree->currentIndex());
    if (!parent) return;
    const QString folder = PathOf(DirTree, parent);
    const QString name = NewFolderName(folder);
    // The folder is made on disk before the tree node; on failure the tree stays as it was.
    if (!QDir(folder).mkdir(name)) {
        MessageBox(QStringLiteral("Can't create new folder!"), QStringLiteral("Error"),
                   TMsgIcon::Error);
        return;
    }
    // The parent is expanded so the new node shows, and its name opens for editing at once.
    DirTree->expand(DirTree->TreeModel()->indexFromItem(parent));
    EditNode(DirTree->AddSubDir(parent, folder + name));
}

void TBrowseFolderForm::RenameBtnClick() {
    EditNode(DirTree->TreeModel()->itemFromIndex(DirTree->currentIndex()));
}

void TBrowseFolderForm::FinishRename(QStandardItem* node, const QString& newName) {
    const QString path = PathOf(DirTree, node);
    QString parent = path;
    // The node path ends in "/" (NewFolderBtnClick appends names to it directly), so chop drops it
    // and the text up to the previous "/" is the parent: "/data/Old/" gives "/data/". An empty
    // name, a name already taken and a refused rename all give the same message.
    parent.chop(1);
    parent = parent.left(parent.lastIndexOf(QLatin1Char('/')) + 1);
    // A name with a "/" would move the folder elsewhere: that is no rename.
    const bool ok = !newName.isEmpty() && !newName.contains(QLatin1Char('/')) &&
                    !QFileInfo::exists(parent + newName) &&
                    QDir().rename(path.chopped(1), parent + newName);
    if (ok) {
        // Only after a successful rename does the node take the new name, and the label is
        // refreshed because the path changed.
        DirTree->RenameNode(node, newName);
        DirLabel->setText(DirTree->GetSelectedPath());
    } else {
        MessageBox(QStringLiteral("Operating system has denied renaming this folder"),
                   QStringLiteral("Error"), TMsgIcon::Error);
    }
}

void TBrowseFolderForm::DeleteBtnClick() {
    QStandardItem* node = DirTree->TreeModel()->itemFromIndex(DirTree->currentIndex());
    if (!node || !node->parent()) return; // a drive is never deleted
    const QString path = PathOf(DirTree, node);
    QDir dir(path);
    // Hidden and system entries count too, so a folder that looks empty in a plain listing can
    // still be refused.
    if (!dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        MessageBox(QStringLiteral("Selected folder is not empty, deleting denied!"),
                   QStringLiteral("Error"), TMsgIcon::Warning);
        return;
    }
    if (!QDir().rmdir(path)) {
        MessageBox(QStringLiteral("Operating system has denied deleting this folder!"),
                   QStringLiteral("Error"), TMsgIcon::Error);
        return;
    }
    // The next selection is worked out before DeleteNode removes the node: the following sibling,
    // else the previous one, else the parent. Deleting row 2 of three children selects row 1.
    QStandardItem* parent = node->parent();
    const int row = node->row();
    QStandardItem* next = parent->child(row + 1);
    if (!next && row > 0) next = parent->child(row - 1);
    DirTree->DeleteNode(node);
    DirTree->setCurrentIndex(DirTree->TreeModel()->indexFromItem(next ? next : parent));
}
