// The catalog manager on real catalog files: moving and copying disks that
// were never browsed, the result lists that hold their records, renaming,
// deleting, the button rules and the progress of a large copy.
#include "mainwindow/CatManagerForm.h"
#include "MainFormTestSupport.h"
#include "ScriptedEditForm.h"
#include "core/CatalogReader.h"
#include "core/CatalogTestSupport.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainFormCommands.h"
#include "mainwindow/MainWindowHooks.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// The catalog file as the dump tool reads it: its disks, every level.
QJsonArray DumpedDisks(const QString& fileName) {
    QProcess dump;
    dump.start(QStringLiteral(CTFDUMP), {fileName});
    EXPECT_TRUE(dump.waitForFinished(30000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(dump.readAllStandardOutput())
        .object()[QStringLiteral("disks")]
        .toArray();
}

QJsonObject Renamed(QJsonObject disk, const QString& name) {
    disk[QStringLiteral("name")] = name;
    return disk;
}

// A catalog of one disk "Disk" whose every name starts with prefix: files
// in the root, folders three levels deep, files in each, a description.
// Two catalogs with different prefixes have different bytes at the same
// places, so a read from the wrong file shows.
QString WriteCatalog(const QString& fileName, const std::string& name, const std::string& prefix) {
    const TCatalogHooks saved = CatalogHooks();
    TTreeNodes tree;
    CatalogHooks() = TCatalogHooks{};
    CatalogHooks().Tree = &tree;
    TCatalogRecord* cat = NewCatalogRecord();
    TTreeNode* catNode = tree.AddChild(nullptr, name, cat);
    cat->Node = catNode;
    TDiskRecord* disk = NewDiskRecord();
    disk->BytesPerSector = 512;
    disk->SectorsPerCluster = 8;
    disk->TotalClusters = 2000 + int32_t(prefix.size());
    disk->VolumeLabel.Assign(prefix + "-LABEL");
    disk->Description = NewRecordText(prefix + " disk notes");
    TTreeNode* diskNode = tree.AddChild(catNode, "Disk", disk);
    disk->Node = diskNode;
    int files = 0, folders = 0;
    const auto addFiles = [&](TTreeNode* owner, int count) {
        TFileRecord** link = &owner->Data->Next;
        for (int i = 0; i < count; ++i) {
            TFileRecord* f = NewFileRecord(prefix + "-" + owner->Text() + "-" + std::to_string(i));
            f->Node = owner;
            f->Size = 100 * (i + 1);
            f->Attributes = 0x20;
            if (i == 1) f->Description = NewRecordText(prefix + " file note");
            *link = f;
            link = &f->Next;
            ++files;
        }
        if (owner->Data == disk)
            disk->FileCount = count;
        else
            static_cast<TFolderRecord*>(owner->Data)->FileCount = count;
    };
    const std::function<void(TTreeNode*, int)> addFolders = [&](TTreeNode* parent, int depth) {
        for (int i = 0; i < 2; ++i) {
            TFolderRecord* f = NewFolderRecord();
            f->Attributes = 0x10;
            f->DiskNode = diskNode;
            TTreeNode* node =
                tree.AddChild(parent, prefix + std::to_string(depth) + char('a' + i), f);
            f->Node = node;
            ++folders;
            addFiles(node, 3 + i);
            if (depth < 3) addFolders(node, depth + 1);
        }
    };
    addFiles(diskNode, 4);
    addFolders(diskNode, 1);
    disk->TotalFiles = files;
    disk->TotalFolders = uint16_t(folders);
    WriteCatalogFile(catNode, fileName, false);
    DeleteCatalogNode(catNode);
    CatalogHooks() = saved;
    return fileName;
}

std::vector<std::string> Texts(const TTreeNode* catalog) {
    std::vector<std::string> names;
    for (const TTreeNode* disk : catalog->Children())
        names.push_back(disk->Text());
    return names;
}

QStringList Rows(const QListWidget* list) {
    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows << list->item(row)->text();
    return rows;
}

// A catalog of two disks with what a copy must carry: nested folders four
// levels deep, files and folders with descriptions, categories and user
// flags, an archive shown as a folder with its members, an empty folder, and
// a virtual disk with its root path. Owners of described files carry the
// described flag, as a scan leaves them.
QString WriteRichCatalog(const QString& fileName) {
    const TCatalogHooks saved = CatalogHooks();
    {
        TCatalogTree t;
        TTreeNode* catNode = BuildSampleCatalog(t);
        TTreeNode* disk = catNode->Item(0);
        SetRecordText(Disk(disk)->Description, "Disk notes");
        TTreeNode* alpha = disk->Item(0);
        Folder(alpha)->CategoryFlags = 7 | 0x40;
        SetRecordText(Folder(alpha)->Description, "Alpha notes");
        TTreeNode* deep = alpha->Item(0)->Item(0);
        TTreeNode* deeper = t.AddFolder(deep, "Deeper", 20000);
        Folder(deeper)->Attributes = 0x10;
        t.AddFile(deeper, "bottom.txt", "at the bottom", 12)->CategoryFlags = 1 | 0xA0;
        TTreeNode* archive = t.AddFolder(disk->Item(1), "photos.zip", 500000);
        archive->Data->KindFlags |= kfArchive;
        for (const char* member : {"one.jpg", "two.jpg"}) {
            TFileRecord* f = t.AddFile(archive, member, "", 1000);
            f->KindFlags |= kfArchive;
            f->CreatedOrCrc = 0xDEADBEEF;
        }
        Folder(archive)->FileCount = 2;
        for (TFileRecord* f = disk->Data->Next; f; f = f->Next) {
            f->CategoryFlags = 1 | 0x20;
            f->Modified = 0x5A215C00;
            f->Attributes = 0x21;
        }
        const std::function<void(TTreeNode*)> described = [&](TTreeNode* node) {
            for (const TFileRecord* f = node->Data->Next; f; f = f->Next)
                if (f->Description) node->Data->KindFlags |= kfDescribed;
            for (TTreeNode* child : node->Children())
                described(child);
        };
        for (TTreeNode* d : catNode->Children())
            described(d);
        WriteCatalogFile(catNode, fileName, false);
    }
    CatalogHooks() = saved;
    return fileName;
}

// The bytes of a catalog file from its first disk block on: the disks as
// stored, without the catalog's own header.
QByteArray DiskBlocks(TTreeNode* catalog) {
    QFile file(QString::fromStdString(static_cast<TCatalogRecord*>(catalog->Data)->FileName));
    if (!file.open(QIODevice::ReadOnly) || catalog->Count() == 0) return {};
    const QByteArray bytes = file.readAll();
    return bytes.mid(static_cast<TDiskRecord*>(catalog->Item(0)->Data)->BlockOffset);
}

// Every node below node carries its own record, every folder knows its
// disk, every file its owner, and nothing of it is in a result list.
void ExpectRecordLinks(TTreeNode* node, TTreeNode* disk) {
    const TItemHeader* record = node->Data;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Node, node) << node->Text();
    if (node != disk) {
        const auto* folder = static_cast<const TFolderRecord*>(record);
        EXPECT_EQ(folder->DiskNode, disk) << node->Text();
        EXPECT_EQ(folder->FilesLoaded, 1) << node->Text();
        EXPECT_LE(folder->SubfolderOffset, 0) << node->Text();
    }
    for (int list = 0; list < 3; ++list)
        EXPECT_FALSE(InList(record, list));
    for (const TFileRecord* f = record->Next; f; f = f->Next) {
        EXPECT_EQ(f->Node, node) << f->Name();
        for (int list = 0; list < 3; ++list)
            EXPECT_FALSE(InList(f, list));
    }
    for (TTreeNode* child : node->Children())
        ExpectRecordLinks(child, disk);
}

// The rows the tree view shows below index, each as its depth and text.
QStringList ShownBelow(QTreeView* view, const QModelIndex& index) {
    QStringList rows;
    const auto depth = [](QModelIndex i) {
        int d = 0;
        for (; i.isValid(); i = i.parent())
            ++d;
        return d;
    };
    const int top = depth(index);
    for (QModelIndex i = view->indexBelow(index); i.isValid() && depth(i) > top;
         i = view->indexBelow(i))
        rows << QString::number(depth(i) - top) + QLatin1Char(' ') + i.data().toString();
    return rows;
}

// Result lists standing in for the search results (0), the user list (1)
// and the duplicates (2), packed and renumbered as the windows do.
struct TFakeResultLists {
    std::vector<TItemHeader*> Lists[3];
    TFakeResultLists() {
        TCatalogHooks& h = CatalogHooks();
        h.ResultListCount = [this](int list) { return int(Lists[list].size()); };
        h.ResultListAt = [this](int list, int i) { return Lists[list][size_t(i)]; };
        h.ClearResultListEntry = [this](int list, int i) { Lists[list][size_t(i)] = nullptr; };
        h.SetResultListEntry = [this](int list, int i, TItemHeader* r) {
            Lists[list][size_t(i)] = r;
        };
        h.PackResultList = [this](int list, int) {
            auto& entries = Lists[list];
            entries.erase(std::remove(entries.begin(), entries.end(), nullptr), entries.end());
            for (size_t i = 0; i < entries.size(); ++i)
                entries[i]->ListSlots[list] = ListSlotFor(int(i));
        };
    }
    ~TFakeResultLists() {
        TCatalogHooks& h = CatalogHooks();
        h.ResultListCount = nullptr;
        h.ResultListAt = nullptr;
        h.ClearResultListEntry = nullptr;
        h.SetResultListEntry = nullptr;
        h.PackResultList = nullptr;
    }
    void Add(int list, TItemHeader* record) {
        record->ListSlots[list] = ListSlotFor(int(Lists[list].size()));
        Lists[list].push_back(record);
    }
};

class CatManagerFormTest : public TMainFormTest {
protected:
    void TearDown() override {
        m_manager.reset();
        ItemWindowHooks() = TItemWindowHooks();
        TMainFormTest::TearDown();
    }

    // Opens the catalogs (name, prefix of its names) and the manager.
    TCatManagerForm& Open(const std::vector<std::pair<QString, std::string>>& catalogs) {
        WriteRevisionMarker();
        QStringList files;
        for (const auto& [name, prefix] : catalogs)
            files << WriteCatalog(m_dir.File(name + QStringLiteral(".ctf")), name.toStdString(),
                                  prefix);
        MakeForm(files);
        // The manager starts from the catalog the main tree shows.
        m_form->DBTree->SetSelected(Catalog(catalogs.front().first.toStdString()));
        return ShowManager();
    }
    TCatManagerForm& ShowManager() {
        if (!m_manager) m_manager = std::make_unique<TCatManagerForm>(*m_form);
        m_manager->hide();
        m_manager->show();
        return *m_manager;
    }
    TTreeNode* Catalog(const std::string& name) {
        for (TTreeNode* node : m_form->Nodes.TopLevel())
            if (node->Text() == name) return node;
        return nullptr;
    }
    QString FileOf(const std::string& name) {
        return QString::fromStdString(static_cast<TCatalogRecord*>(Catalog(name)->Data)->FileName);
    }
    void SaveAll() {
        for (TTreeNode* node : m_form->Nodes.TopLevel())
            ASSERT_TRUE(SaveCatalog(node, false));
    }
    void Reopen() {
        QStringList files;
        for (TTreeNode* node : m_form->Nodes.TopLevel())
            files << QString::fromStdString(static_cast<TCatalogRecord*>(node->Data)->FileName);
        CloseAllCatalogs(false);
        OpenCatalogs(&files, TOpenSource::ByName);
    }
    static void SelectRows(QListWidget* list, std::initializer_list<int> rows) {
        list->clearSelection();
        for (int row : rows)
            list->item(row)->setSelected(true);
    }

    std::unique_ptr<TCatManagerForm> m_manager;
};

TEST_F(CatManagerFormTest, ButtonsFollowTheCatalogsAndTheActiveSide) {
    TCatManagerForm& form = Open({{QStringLiteral("One"), "o"}});
    // One catalog: the right side cannot be used and nothing can move.
    EXPECT_FALSE(form.CatalogCombo2->isEnabled());
    EXPECT_FALSE(form.DiskList2->isEnabled());
    EXPECT_EQ(form.CatalogCombo2->currentIndex(), -1);
    EXPECT_FALSE(form.MoveBtn->isEnabled());
    EXPECT_FALSE(form.CopyBtn->isEnabled());
    EXPECT_TRUE(form.DeleteBtn->isEnabled());
    EXPECT_TRUE(form.RenameBtn->isEnabled());
    EXPECT_FALSE(form.PropertiesBtn->isEnabled()); // no properties dialog yet
    EXPECT_EQ(Rows(form.DiskList1), QStringList{QStringLiteral("Disk")});
    // 2001 clusters of 4 kB.
    EXPECT_EQ(form.StatusBar->currentMessage(),
              QStringLiteral("1 disks, total capacity ") + FormatSize(2001.0 * 4096) +
                  QStringLiteral(" (1 selected, ") + FormatSize(2001.0 * 4096) +
                  QStringLiteral(")"));
    form.DiskList1->clearSelection();
    EXPECT_FALSE(form.DeleteBtn->isEnabled());
    EXPECT_EQ(form.StatusBar->currentMessage(),
              QStringLiteral("1 disks, total capacity ") + FormatSize(2001.0 * 4096) +
                  QStringLiteral(" (0 selected, ") + FormatSize(0) + QStringLiteral(")"));

    // Three catalogs, the second selected in the main tree: it comes first,
    // the first catalog on the other side.
    WriteCatalog(m_dir.File(QStringLiteral("Two.ctf")), "Two", "tw");
    WriteCatalog(m_dir.File(QStringLiteral("Three.ctf")), "Three", "th");
    QStringList more{m_dir.File(QStringLiteral("Two.ctf")),
                     m_dir.File(QStringLiteral("Three.ctf"))};
    OpenCatalogs(&more, TOpenSource::ByName);
    m_form->DBTree->SetSelected(Catalog("Two")->Item(0));
    form.ShowProperties = [](TTreeNode*) {};
    ShowManager();
    EXPECT_EQ(form.CatalogCombo1->currentText(), QStringLiteral("Two"));
    EXPECT_EQ(form.CatalogCombo2->currentText(), QStringLiteral("One"));
    EXPECT_TRUE(form.DiskList2->isEnabled());
    EXPECT_EQ(form.ActiveList, form.DiskList1);
    EXPECT_TRUE(form.MoveBtn->isEnabled());
    EXPECT_TRUE(form.PropertiesBtn->isEnabled());
    EXPECT_EQ(form.MoveBtn->text(), QStringLiteral("Move >>"));
    form.ListEnter(form.DiskList2);
    EXPECT_EQ(form.MoveBtn->text(), QStringLiteral("<< Move"));
    EXPECT_EQ(form.CopyBtn->text(), QStringLiteral("<< Copy"));
    // The same catalog on both sides: nothing to move to.
    form.CatalogCombo2->setCurrentIndex(1);
    EXPECT_FALSE(form.MoveBtn->isEnabled());
    EXPECT_FALSE(form.CopyBtn->isEnabled());
    EXPECT_TRUE(form.RenameBtn->isEnabled());
    form.CatalogCombo2->setCurrentIndex(2);
    EXPECT_TRUE(form.CopyBtn->isEnabled());
}

// Disks of a damaged catalog whose geometry stands at the stored limit: the
// total capacity saturates instead of wrapping round to nothing.
TEST_F(CatManagerFormTest, TotalCapacityOfDisksAtTheLimitSaturates) {
    Open({{QStringLiteral("One"), "o"}});
    TTreeNode* cat = Catalog("One");
    TDiskRecord* huge = NewDiskRecord();
    huge->Node = m_form->Nodes.AddChild(cat, "Huge", huge);
    for (TTreeNode* disk : cat->Children()) {
        auto* d = static_cast<TDiskRecord*>(disk->Data);
        d->BytesPerSector = d->SectorsPerCluster = 0x7FFFFFFF;
        d->TotalClusters = 0x7FFFFFFF;
    }
    TCatManagerForm& form = ShowManager();
    ASSERT_EQ(form.DiskList1->count(), 2);
    SelectRows(form.DiskList1, {0, 1});
    const QString most = FormatSize(double(std::numeric_limits<int64_t>::max()) / 10000.0);
    EXPECT_EQ(form.StatusText(), QStringLiteral("2 disks, total capacity ") + most +
                                     QStringLiteral(" (2 selected, ") + most + QStringLiteral(")"));
}

// Disks copied and moved while nothing of them was read yet: they arrive
// whole, both catalogs save and reopen with every level as it was, and
// the target's own disk still reads from its own file.
TEST_F(CatManagerFormTest, CopiedAndMovedDisksSaveAndReopenWhole) {
    TCatManagerForm& form = Open({{QStringLiteral("Source"), "s"}, {QStringLiteral("T"), "t"}});
    const QJsonObject source = DumpedDisks(FileOf("Source"))[0].toObject();
    const QJsonObject own = DumpedDisks(FileOf("T"))[0].toObject();
    ASSERT_NE(source, Renamed(own, QStringLiteral("Disk")));
    ASSERT_EQ(form.CatalogCombo1->currentText(), QStringLiteral("Source"));
    ASSERT_EQ(form.CatalogCombo2->currentText(), QStringLiteral("T"));
    ASSERT_EQ(static_cast<TDiskRecord*>(Catalog("Source")->Item(0)->Data)->FilesLoaded, 0);

    form.CopyBtn->click();
    EXPECT_EQ(Rows(form.DiskList2),
              (QStringList{QStringLiteral("Disk"), QStringLiteral("Disk (2)")}));
    EXPECT_EQ(Rows(form.DiskList1), QStringList{QStringLiteral("Disk")});
    EXPECT_TRUE(static_cast<TCatalogRecord*>(Catalog("T")->Data)->Modified);
    SaveAll();
    EXPECT_EQ(DumpedDisks(FileOf("Source")), QJsonArray({source}));
    EXPECT_EQ(DumpedDisks(FileOf("T")),
              QJsonArray({own, Renamed(source, QStringLiteral("Disk (2)"))}));

    // Again from freshly opened files: a move each way.
    Reopen();
    m_form->DBTree->SetSelected(Catalog("Source"));
    ShowManager();
    ASSERT_EQ(form.CatalogCombo1->currentText(), QStringLiteral("Source"));
    form.MoveBtn->click();
    EXPECT_EQ(Rows(form.DiskList1), QStringList());
    EXPECT_EQ(Rows(form.DiskList2), (QStringList{QStringLiteral("Disk"), QStringLiteral("Disk (2)"),
                                                 QStringLiteral("Disk (3)")}));
    form.ListEnter(form.DiskList2);
    SelectRows(form.DiskList2, {0});
    form.MoveBtn->click();
    EXPECT_EQ(Rows(form.DiskList1), QStringList{QStringLiteral("Disk")});
    SaveAll();
    Reopen();
    EXPECT_EQ(DumpedDisks(FileOf("Source")), QJsonArray({own}));
    EXPECT_EQ(DumpedDisks(FileOf("T")), QJsonArray({Renamed(source, QStringLiteral("Disk (2)")),
                                                    Renamed(source, QStringLiteral("Disk (3)"))}));
}

// Two disks copied into a new catalog, one of them browsed in part, the
// other never: the copies arrive whole with every description, category and
// flag, and the new catalog saves them to the very bytes that the source
// file holds for them. The tree and the records stay linked throughout.
TEST_F(CatManagerFormTest, CopiesSaveToTheBytesOfTheirSource) {
    WriteRevisionMarker();
    MakeForm({WriteRichCatalog(m_dir.File(QStringLiteral("Rich.ctf")))});
    TTreeNode* source = Catalog("Sample");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->Count(), 2);
    TTreeNode* browsed = source->Item(0);
    LoadSubfolders(browsed->Item(0), false, true);
    ASSERT_EQ(static_cast<TDiskRecord*>(source->Item(1)->Data)->FilesLoaded, 0);

    TCatalogCommands* commands = InstallCatalogCommands(m_form.get());
    TScriptedEditForm editor;
    editor.AcceptProposal();
    commands->MenuNewClick();
    TTreeNode* target = Catalog("Catalog1");
    ASSERT_NE(target, nullptr);
    m_form->DBTree->SetSelected(source);
    TCatManagerForm& form = ShowManager();
    ASSERT_EQ(form.CatalogCombo2->currentText(), QStringLiteral("Catalog1"));
    SelectRows(form.DiskList1, {0, 1});
    form.CopyBtn->click();

    ASSERT_EQ(Texts(target), Texts(source));
    EXPECT_TRUE(m_form->Nodes.IsConsistent());
    for (TTreeNode* disk : target->Children()) {
        SCOPED_TRACE(disk->Text());
        EXPECT_TRUE(static_cast<TDiskRecord*>(disk->Data)->Modified);
        ExpectRecordLinks(disk, disk);
    }
    EXPECT_TRUE(static_cast<TCatalogRecord*>(target->Data)->Modified);
    EXPECT_FALSE(static_cast<TCatalogRecord*>(source->Data)->Modified);

    m_messages.AnswerFile(m_dir.File(QStringLiteral("Copy.ctf")));
    ASSERT_TRUE(SaveCatalog(target, false));
    EXPECT_FALSE(static_cast<TCatalogRecord*>(target->Data)->Modified);
    const QByteArray copied = DiskBlocks(target);
    ASSERT_FALSE(copied.isEmpty());
    EXPECT_EQ(copied, DiskBlocks(source));
    EXPECT_TRUE(m_form->Nodes.IsConsistent());
}

// A disk copied while the main tree shows its source expanded whole: the
// tree tells the view of the copy's folders in one insertion below the new
// disk and of no change to any of them, instead of one of each per folder
// (a view looks each one up among all the rows it shows: half a minute for
// a disk of 100,000 folders). The view then shows the copy as the source.
TEST_F(CatManagerFormTest, ACopyReachesTheTreeViewInOneInsertion) {
    TCatManagerForm& form = Open({{QStringLiteral("Source"), "s"}, {QStringLiteral("T"), "t"}});
    TTreeNode* source = Catalog("Source")->Item(0);
    LoadWholeSubtree(source, false);
    m_form->DBTree->expandRecursively(m_form->TreeModel->IndexOf(source));
    QCoreApplication::processEvents();
    const QStringList shown = ShownBelow(m_form->DBTree, m_form->TreeModel->IndexOf(source));
    ASSERT_EQ(shown.size(), 14);

    QSignalSpy inserted(m_form->TreeModel, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m_form->TreeModel, &QAbstractItemModel::dataChanged);
    form.CopyBtn->click();
    ASSERT_EQ(Texts(Catalog("T")), (std::vector<std::string>{"Disk", "Disk (2)"}));
    TTreeNode* copy = Catalog("T")->Item(1);
    ASSERT_EQ(inserted.count(), 2); // the new disk, then all below it
    EXPECT_EQ(m_form->TreeModel->NodeOf(inserted[1][0].value<QModelIndex>()), copy);
    EXPECT_EQ(inserted[1][1].toInt(), 0);
    EXPECT_EQ(inserted[1][2].toInt(), copy->Count() - 1);
    for (const QList<QVariant>& args : changed) {
        const TTreeNode* node = m_form->TreeModel->NodeOf(args[0].value<QModelIndex>());
        for (const TTreeNode* p = node ? node->Parent() : nullptr; p; p = p->Parent())
            EXPECT_NE(p, copy) << "a change of " << node->Text() << " below the copy";
    }
    EXPECT_TRUE(m_form->Nodes.IsConsistent());

    m_form->DBTree->expandRecursively(m_form->TreeModel->IndexOf(copy));
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownBelow(m_form->DBTree, m_form->TreeModel->IndexOf(copy)), shown);
    EXPECT_EQ(ShownBelow(m_form->DBTree, m_form->TreeModel->IndexOf(source)), shown);
}

// A copied disk leaves the result lists with its source; a moved one takes
// its entries along. Closing the source catalog afterwards leaves no entry
// pointing at freed records (run under the address sanitizer).
TEST_F(CatManagerFormTest, ResultListsFollowAMoveAndStayWithACopy) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        TCatManagerForm& form = Open({{QStringLiteral("Source"), "s"}, {QStringLiteral("T"), "t"}});
        TFakeResultLists lists;
        TTreeNode* disk = Catalog("Source")->Item(0);
        LoadSubfolders(disk, false, true);
        TTreeNode* folder = disk->Item(0);
        ASSERT_TRUE(LoadFileList(folder));
        TFileRecord* file = folder->Data->Next;
        lists.Add(slotSearch, disk->Data);
        lists.Add(slotSearch, folder->Data);
        lists.Add(slotSearch, file);
        lists.Add(slotUserList, folder->Data);
        lists.Add(slotUserList, file);
        const std::vector<TItemHeader*> before = lists.Lists[slotSearch];

        (move ? form.MoveBtn : form.CopyBtn)->click();
        TTreeNode* target = Catalog("T");
        ASSERT_EQ(target->Count(), 2);
        TTreeNode* arrived = target->Item(1);
        if (!move) {
            EXPECT_EQ(lists.Lists[slotSearch], before);
            const std::vector<const TItemHeader*> copies{arrived->Data, arrived->Item(0)->Data,
                                                         arrived->Item(0)->Data->Next};
            for (const TItemHeader* r : copies)
                for (int list = 0; list < 3; ++list)
                    EXPECT_FALSE(InList(r, list));
        } else {
            EXPECT_EQ(lists.Lists[slotSearch][0], arrived->Data);
            EXPECT_EQ(lists.Lists[slotSearch][1], arrived->Item(0)->Data);
            EXPECT_EQ(lists.Lists[slotSearch][2], file); // files move as they are
            EXPECT_EQ(lists.Lists[slotUserList][0], arrived->Item(0)->Data);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(CatalogNodeOf(lists.Lists[slotSearch][size_t(i)]->Node), target);
        }

        // The source catalog goes: a copy's entries go with it, a move's stay
        // and still read.
        CloseCatalog(Catalog("Source"), false);
        if (!move) {
            EXPECT_TRUE(lists.Lists[slotSearch].empty());
            EXPECT_TRUE(lists.Lists[slotUserList].empty());
        } else {
            ASSERT_EQ(lists.Lists[slotUserList].size(), 2u);
            EXPECT_EQ(lists.Lists[slotUserList][0]->Node->Text(), "s1a");
            EXPECT_EQ(static_cast<TFileRecord*>(lists.Lists[slotUserList][1])->Name(), "s-s1a-0");
            CloseCatalog(Catalog("T"), false);
            EXPECT_TRUE(lists.Lists[slotUserList].empty());
            EXPECT_TRUE(lists.Lists[slotSearch].empty());
        }
        m_manager.reset();
        CloseAllCatalogs(false);
        m_form.reset();
    }
}

TEST_F(CatManagerFormTest, RenameStopsAtCancelAndNamesStayUnique) {
    TCatManagerForm& form = Open({{QStringLiteral("A"), "a"}, {QStringLiteral("B"), "b"}});
    // Three disks in A: "Disk", a copy of B's as "Disk (2)", one more.
    form.ListEnter(form.DiskList2);
    form.CopyBtn->click();
    form.CopyBtn->click();
    ASSERT_EQ(Texts(Catalog("A")), (std::vector<std::string>{"Disk", "Disk (2)", "Disk (3)"}));
    SaveAll();
    form.ListEnter(form.DiskList1);
    SelectRows(form.DiskList1, {0, 1, 2});

    TScriptedEditForm editor;
    editor.Answer(QStringLiteral("First"));
    editor.Answer(std::nullopt);
    form.RenameBtn->click();
    ASSERT_EQ(editor.Shown().size(), 2u);
    EXPECT_EQ(editor.Shown()[0].Caption, QStringLiteral("Rename Disk"));
    EXPECT_EQ(editor.Shown()[0].Prompt, QStringLiteral("Rename disk \"Disk\" to:"));
    EXPECT_EQ(editor.Shown()[0].Text, QStringLiteral("Disk"));
    EXPECT_EQ(editor.Shown()[1].Prompt, QStringLiteral("Rename disk \"Disk (2)\" to:"));
    std::vector<std::string> names = Texts(Catalog("A"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Disk (2)", "Disk (3)", "First"}));
    EXPECT_EQ(Rows(form.DiskList1),
              (QStringList{QStringLiteral("First"), QStringLiteral("Disk (2)"),
                           QStringLiteral("Disk (3)")}));
    EXPECT_TRUE(static_cast<TCatalogRecord*>(Catalog("A")->Data)->Modified);

    // A taken name gets a number; a name that only begins like another is
    // no clash.
    SelectRows(form.DiskList1, {1, 2});
    editor.Answer(QStringLiteral("First"));
    editor.Answer(QStringLiteral("Fir"));
    form.RenameBtn->click();
    EXPECT_EQ(
        Rows(form.DiskList1),
        (QStringList{QStringLiteral("First"), QStringLiteral("First (2)"), QStringLiteral("Fir")}));
    SaveAll();
    QStringList saved;
    for (const QJsonValue& disk : DumpedDisks(FileOf("A")))
        saved << disk.toObject()[QStringLiteral("name")].toString();
    saved.sort();
    EXPECT_EQ(saved, (QStringList{QStringLiteral("Fir"), QStringLiteral("First"),
                                  QStringLiteral("First (2)")}));
}

TEST_F(CatManagerFormTest, DeleteAsksAndMovesTheMainSelectionToTheCatalog) {
    TCatManagerForm& form = Open({{QStringLiteral("A"), "a"}, {QStringLiteral("B"), "b"}});
    m_form->DBTree->SetSelected(Catalog("A")->Item(0));
    ShowManager();
    m_messages.Answer(mrCancel);
    form.DeleteBtn->click();
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Text,
              QStringLiteral("Please confirm deleting selected disk(s) from catalog."));
    EXPECT_EQ(m_messages.Shown()[0].Caption, QStringLiteral("Delete"));
    EXPECT_EQ(Catalog("A")->Count(), 1);

    // The same catalog on both sides: neither list keeps the deleted disk.
    form.CatalogCombo2->setCurrentIndex(form.CatalogCombo1->currentIndex());
    ASSERT_EQ(form.DiskList2->count(), 1);
    m_messages.Answer(mrOk);
    form.DeleteBtn->click();
    EXPECT_EQ(Catalog("A")->Count(), 0);
    EXPECT_EQ(form.DiskList1->count(), 0);
    EXPECT_EQ(form.DiskList2->count(), 0);
    EXPECT_EQ(m_form->SelectedNode(), Catalog("A"));
    EXPECT_TRUE(static_cast<TCatalogRecord*>(Catalog("A")->Data)->Modified);
    EXPECT_FALSE(form.DeleteBtn->isEnabled());

    // Moving the disk the main tree shows: the selection leaves it, and the
    // main window shows the other catalog with the moved disk.
    m_form->DBTree->SetSelected(Catalog("B")->Item(0)->Item(0));
    ShowManager();
    ASSERT_EQ(form.CatalogCombo1->currentText(), QStringLiteral("B"));
    form.MoveBtn->click();
    EXPECT_EQ(Catalog("B")->Count(), 0);
    EXPECT_EQ(Texts(Catalog("A")), std::vector<std::string>{"Disk"});
    EXPECT_EQ(m_form->SelectedNode(), Catalog("A"));
    EXPECT_EQ(m_form->ListView->ItemCount(), 1);
    EXPECT_TRUE(m_form->ListView->IsSelected(0));
}

// Every command that changes records waits for the search to end.
TEST_F(CatManagerFormTest, ChangesAreRefusedWhileASearchRuns) {
    TCatManagerForm& form = Open({{QStringLiteral("A"), "a"}, {QStringLiteral("B"), "b"}});
    MainWindowHooks().SearchRunning = [] { return true; };
    const struct {
        QPushButton* button;
        const char* caption;
    } cases[] = {{form.MoveBtn, "Can't Update Data"},
                 {form.CopyBtn, "Can't Update Data"},
                 {form.RenameBtn, "Can't Update Data"},
                 {form.DeleteBtn, "Can't remove disk"}};
    for (const auto& c : cases) {
        m_messages.Answer(mrOk);
        c.button->click();
        ASSERT_FALSE(m_messages.Shown().empty());
        EXPECT_EQ(m_messages.Shown().back().Caption, QString::fromLatin1(c.caption));
        EXPECT_TRUE(m_messages.Shown().back().Text.endsWith(
            QStringLiteral("\rPlease cancel the search or wait for search to finish.")));
    }
    EXPECT_EQ(m_messages.Shown().size(), 4u);
    EXPECT_EQ(Texts(Catalog("A")), std::vector<std::string>{"Disk"});
    EXPECT_EQ(Texts(Catalog("B")), std::vector<std::string>{"Disk"});
    EXPECT_FALSE(static_cast<TCatalogRecord*>(Catalog("A")->Data)->Modified);
    EXPECT_FALSE(static_cast<TCatalogRecord*>(Catalog("B")->Data)->Modified);
}

// A drop of the left list's selection on the right list moves it.
TEST_F(CatManagerFormTest, ADropOnTheOtherListMoves) {
    TCatManagerForm& form = Open({{QStringLiteral("A"), "a"}, {QStringLiteral("B"), "b"}});
    form.ListEnter(form.DiskList2);
    emit form.DiskList1->DroppedOnPartner();
    EXPECT_EQ(form.ActiveList, form.DiskList1);
    EXPECT_EQ(Texts(Catalog("A")), std::vector<std::string>{});
    EXPECT_EQ(Texts(Catalog("B")), (std::vector<std::string>{"Disk", "Disk (2)"}));
}

// The wait window's bar during a copy of a large disk.
class TRecordingWaitUI : public TWaitUI {
public:
    QString Text;
    bool WithProgress = false;
    double Maximum = 0, Done = 0;
    int Steps = 0;
    void ShowWaitWindow(const QString& text, bool withProgress, bool) override {
        Text = text;
        WithProgress = withProgress;
    }
    void SetWaitProgressMax(double maximum) override { Maximum = maximum; }
    void AdvanceWaitProgress(double delta) override {
        Done += delta;
        ++Steps;
    }
};

TEST_F(CatManagerFormTest, ALargeCopyMovesTheWaitWindowsBar) {
    Open({{QStringLiteral("A"), "a"}});
    // A catalog never saved, holding one disk of 30000 files in 3 folders.
    TCatalogRecord* cat = NewCatalogRecord();
    TTreeNode* catNode = m_form->Nodes.AddChild(nullptr, "Big", cat);
    cat->Node = catNode;
    TDiskRecord* disk = NewDiskRecord();
    TTreeNode* diskNode = m_form->Nodes.AddChild(catNode, "Huge", disk);
    disk->Node = diskNode;
    for (int i = 0; i < 3; ++i) {
        TFolderRecord* folder = NewFolderRecord();
        folder->DiskNode = diskNode;
        TTreeNode* node = m_form->Nodes.AddChild(diskNode, "F" + std::to_string(i), folder);
        folder->Node = node;
        TFileRecord** link = &folder->Next;
        for (int f = 0; f < 10000; ++f) {
            *link = NewFileRecord("file" + std::to_string(f));
            (*link)->Node = node;
            link = &(*link)->Next;
        }
    }
    disk->TotalFiles = 30000;
    disk->TotalFolders = 3;
    m_form->DBTree->SetSelected(catNode);
    TCatManagerForm& form = ShowManager();
    ASSERT_EQ(form.CatalogCombo1->currentText(), QStringLiteral("Big"));

    TRecordingWaitUI wait;
    SetWaitUI(&wait);
    form.CopyBtn->click();
    SetWaitUI(nullptr);
    EXPECT_EQ(wait.Text, QStringLiteral("Copying disks to other catalog..."));
    EXPECT_TRUE(wait.WithProgress);
    EXPECT_EQ(wait.Maximum, 30003);
    EXPECT_EQ(wait.Done, 30003);
    EXPECT_GT(wait.Steps, 3);
    ASSERT_EQ(Catalog("A")->Count(), 2);
    int copied = 0;
    for (TTreeNode* folder : Catalog("A")->Item(1)->Children())
        for (const TFileRecord* f = folder->Data->Next; f; f = f->Next)
            ++copied;
    EXPECT_EQ(copied, 30000);
}

// The main window's Catalog Manager command opens the manager; its
// Properties button reaches the properties dialog once there is one.
TEST_F(CatManagerFormTest, TheMainWindowsCommandOpensTheManager) {
    Open({{QStringLiteral("A"), "a"}, {QStringLiteral("B"), "b"}});
    m_manager.reset();
    TItemCommands* commands = InstallItemCommands(*m_form);
    EXPECT_FALSE(commands->Action("MenuCatManager")->isEnabled());
    InstallCatalogManager(*m_form);
    ASSERT_TRUE(CatManagerForm);
    m_form->UpdateCommands(cgAll);
    EXPECT_TRUE(commands->Action("MenuCatManager")->isEnabled());

    TTreeNode* shown = nullptr;
    ItemWindowHooks().PropertiesDialog = [&](TTreeNode* node, TFileRecord*) {
        shown = node;
        return std::optional<TItemEdits>();
    };
    bool wasVisible = false;
    QTimer::singleShot(0, [&] {
        wasVisible = CatManagerForm->isVisible();
        EXPECT_EQ(CatManagerForm->CatalogCombo2->currentText(), QStringLiteral("B"));
        EXPECT_TRUE(CatManagerForm->PropertiesBtn->isEnabled());
        CatManagerForm->PropertiesBtn->click();
        CatManagerForm->DoneBtn->click();
    });
    commands->Action("MenuCatManager")->trigger();
    EXPECT_TRUE(wasVisible);
    EXPECT_EQ(shown, Catalog("A")->Item(0));
}

// After a copy the main window shows the target catalog with the new disk
// selected in its list; after a rename it shows the renamed disk's catalog
// again with that disk selected, and the manager keeps it selected too.
TEST_F(CatManagerFormTest, CopyAndRenameShowTheirDisksSelected) {
    TCatManagerForm& form = Open({{QStringLiteral("A"), "a"}, {QStringLiteral("B"), "b"}});
    // The main list's selected records, by name.
    auto mainSelection = [this] {
        QStringList names;
        for (int row = 0; row < int(m_form->ListItems.size()); ++row)
            if (m_form->ListView->IsSelected(row))
                names << QString::fromStdString(m_form->ListItems[size_t(row)]->Node->Text());
        return names;
    };
    auto managerSelection = [](QListWidget* list) {
        QStringList names;
        for (QListWidgetItem* item : list->selectedItems())
            names << item->text();
        return names;
    };
    ASSERT_EQ(m_form->SelectedNode(), Catalog("A"));
    form.CopyBtn->click();
    EXPECT_EQ(m_form->SelectedNode(), Catalog("B"));
    EXPECT_EQ(mainSelection(), QStringList{QStringLiteral("Disk (2)")});

    m_form->DBTree->SetSelected(Catalog("A")->Item(0));
    form.ListEnter(form.DiskList2);
    SelectRows(form.DiskList2, {1});
    TScriptedEditForm editor;
    editor.Answer(QStringLiteral("Renamed"));
    form.RenameBtn->click();
    EXPECT_EQ(m_form->SelectedNode(), Catalog("B"));
    EXPECT_EQ(mainSelection(), QStringList{QStringLiteral("Renamed")});
    EXPECT_EQ(managerSelection(form.DiskList2), QStringList{QStringLiteral("Renamed")});

    // Renaming nothing leaves the main window where it was.
    m_form->DBTree->SetSelected(Catalog("A")->Item(0));
    editor.Answer(std::nullopt);
    form.RenameBtn->click();
    EXPECT_EQ(m_form->SelectedNode(), Catalog("A")->Item(0));
}

} // namespace
