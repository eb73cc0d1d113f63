// Dragging records with the mouse, through the real event loop: from the
// main window's tree and list, the search results and the comparison list
// into the user list, a disk onto another catalog of the tree, and what
// the user list and the tree refuse.
#include "core/CatalogReader.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/DiskDragDrop.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainFormCommands.h"
#include "mainwindow/MainFormTestSupport.h"
#include "mainwindow/MainMenus.h"
#include "results/ColumnsSetup.h"
#include "results/CompareForm.h"
#include "results/SearchEngine.h"
#include "results/SearchForm.h"
#include "results/UserList.h"
#include "results/UserListWiring.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>

namespace {

// A window of another program, as far as the user list can tell: its
// drags carry files or text.
class TForeignSource : public QWidget {
public:
    explicit TForeignSource(bool files) : m_files(files) { resize(200, 100); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) || m_started) return;
        m_started = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        if (m_files)
            data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/some file.txt"))});
        else
            data->setText(QStringLiteral("b1"));
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    }

private:
    bool m_files;
    bool m_started = false;
};

// Where a drag starts and what the user list should then hold.
struct TDragStart {
    QWidget* Source = nullptr;      // the widget pressed (a view's viewport)
    QPoint At;                      // in Source
    QAbstractButton* Add = nullptr; // the source's add button, enabled before the drag
    std::vector<TItemHeader*> Expected;
};

class UserListDragTest;
enum class TTarget { UserList, OtherCatalog };

struct TDragCase {
    const char* Name;
    std::function<TDragStart(UserListDragTest&)> Start;
    TTarget Target;
    // For a drop on the other catalog: the disks each catalog then holds.
    std::vector<std::string> SampleDisks, SecondDisks;
};

void PrintTo(const TDragCase& c, std::ostream* out) {
    *out << c.Name;
}

class UserListDragTest : public TMainFormTest {
public:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
        TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"), "Sample"),
                                    WriteSampleCatalog(m_dir.File("Second.ctf"), "Second")});
        InstallCatalogCommands(&form);
        InstallItemCommands(form);
        InstallSearchHooks();
        InstallSearchWindow(&form);
        // The menus bring the drags of the tree and the list, as in the program.
        InstallMainMenus(form);
        InstallUserList(form);
        // Side by side, so that a point belongs to one window only.
        form.setGeometry(0, 0, 700, 500);
        EnsureUserListForm();
        UserListForm->setGeometry(1100, 0, 500, 300);
        UserListForm->show();
        ASSERT_TRUE(WaitUntil([] { return UserListForm->isVisible(); }, 2000));
    }
    void TearDown() override {
        m_foreign.reset();
        delete m_compare;
        delete SearchForm;
        SearchEngine().NormalList.Clear();
        m_form.reset();
        UserListHooks() = TUserListHooks{};
        ColumnListHooks() = TColumnListHooks{};
        ItemWindowHooks() = TItemWindowHooks{};
        TMainFormTest::TearDown();
        CatalogHooks() = TCatalogHooks{};
    }

    TTreeNode* Catalog(const std::string& name) {
        for (TTreeNode* node : m_form->Nodes.TopLevel())
            if (node->Text() == name) return node;
        return nullptr;
    }
    TTreeNode* Disk() { return Catalog("Sample")->Item(0); }
    TTreeNode* Folder(const std::string& name) {
        LoadSubfolders(Disk(), false, false);
        return Child(Disk(), name);
    }
    TFileRecord* File(TTreeNode* owner, const std::string& name) {
        LoadFileList(owner);
        for (TFileRecord* f = owner->Data->Next; f; f = f->Next)
            if (f->Name() == name) return f;
        return nullptr;
    }
    // The window comes to the front with the focus in view, as a click
    // of the user's would leave it.
    static void Activate(QWidget* view) {
        view->window()->activateWindow();
        EXPECT_TRUE(WaitUntil([view] { return view->window()->isActiveWindow(); }, 2000));
        view->setFocus();
        EXPECT_TRUE(view->hasFocus());
    }
    QToolButton* MainAdd() {
        return m_form->findChild<QToolButton*>(QStringLiteral("ButtonAddList"));
    }

    // The main list showing node, and the point of record's row in it.
    TDragStart FromMainList(TTreeNode* node, TItemHeader* record) {
        m_form->DBTree->SetSelected(node);
        m_form->DBTreeChange(nullptr, node);
        const auto it = std::find(m_form->ListItems.begin(), m_form->ListItems.end(), record);
        EXPECT_NE(it, m_form->ListItems.end());
        const int row = int(it - m_form->ListItems.begin());
        QTreeView* view = m_form->ListView->DetailsView();
        Activate(view);
        return {view->viewport(),
                view->visualRect(m_form->ListView->Model()->index(row, 0)).center(),
                MainAdd(),
                {record}};
    }
    // The tree's label of node.
    QPoint TreePoint(TTreeNode* node) {
        for (TTreeNode* up = node->Parent(); up; up = up->Parent())
            up->SetExpanded(true);
        const QModelIndex index = m_form->TreeModel->IndexOf(node);
        m_form->DBTree->scrollTo(index);
        return m_form->DBTree->visualRect(index).center();
    }
    TDragStart FromTree(TTreeNode* node) {
        const QPoint at = TreePoint(node);
        Activate(m_form->DBTree);
        return {m_form->DBTree->viewport(), at, MainAdd(), {node->Data}};
    }
    // Rows 0 to count - 1 of list selected, the press on the last of them.
    static TDragStart FromRows(TExtListView* list, int count, QAbstractButton* add,
                               std::vector<TItemHeader*> records) {
        Activate(list->DetailsView());
        list->ClearSelection();
        list->SelectRange(0, count - 1);
        list->FocusItem(count - 1, true);
        QTreeView* view = list->DetailsView();
        return {view->viewport(), view->visualRect(list->Model()->index(count - 1, 0)).center(),
                add, std::move(records)};
    }
    TDragStart FromSearch() {
        TSearchForm& search = *SearchForm;
        search.setGeometry(0, 560, 700, 400);
        ShowSearchWindow();
        search.ByNameCheck->setChecked(true);
        search.NameEdit->setText(QStringLiteral("b*"));
        search.BtnFindClick();
        SearchEngine().WaitForEnd();
        EXPECT_TRUE(WaitUntil([&] { return search.FoundList->ItemCount() >= 3; }, 5000));
        const std::vector<TItemHeader*>& hits = SearchEngine().NormalList.Items();
        return FromRows(search.FoundList, 3, search.BtnAddList, {hits.begin(), hits.begin() + 3});
    }
    TDragStart FromCompare() {
        m_compare = new TCompareForm;
        CompareForm = m_compare;
        TTreeNode* beta = Folder("Beta");
        m_compare->Compare.Lists[1] = {File(beta, "b1"), File(beta, "b2"),
                                       File(Disk(), "readme.txt")};
        m_compare->setGeometry(0, 560, 700, 400);
        // Modal, as the comparison command shows it.
        m_compare->setWindowModality(Qt::ApplicationModal);
        m_compare->show();
        m_compare->ShowList(1);
        EXPECT_TRUE(WaitUntil([&] { return m_compare->isVisible(); }, 2000));
        return FromRows(m_compare->CompareListView, 2, m_compare->BtnAddList,
                        {File(beta, "b1"), File(beta, "b2")});
    }
    // Both disks of "Sample" (the second moved there from "Second")
    // selected in the main list.
    TDragStart SeveralDisks() {
        TTreeNode* sample = Catalog("Sample");
        EXPECT_EQ(MoveDisksToCatalog({Catalog("Second")->Item(0)}, sample).size(), 1u);
        m_form->DBTree->SetSelected(sample);
        m_form->DBTreeChange(nullptr, sample);
        EXPECT_EQ(m_form->ListView->ItemCount(), 2);
        return FromRows(m_form->ListView, 2, nullptr, {});
    }
    TDragStart FromForeign(bool files) {
        m_foreign = std::make_unique<TForeignSource>(files);
        m_foreign->move(0, 560);
        m_foreign->show();
        EXPECT_TRUE(WaitUntil([&] { return m_foreign->isVisible(); }, 2000));
        return {m_foreign.get(), QPoint(50, 50), nullptr, {}};
    }
    // An archive "pack.zip" in the disk's root holding "inner.txt".
    TFileRecord* ArchiveMember() {
        LoadFileList(Disk());
        TFolderRecord* zip = NewFolderRecord();
        zip->Attributes = 0x20;
        zip->KindFlags |= kfArchive;
        zip->DiskNode = Disk();
        TTreeNode* node = m_form->Nodes.AddChild(Disk(), "pack.zip", zip);
        zip->Node = node;
        TFileRecord* member = NewFileRecord("inner.txt");
        member->KindFlags |= kfArchive;
        member->Node = node;
        member->Size = 7;
        zip->Next = member;
        zip->FileCount = 1;
        return member;
    }

    // Presses at start, moves past the drag distance and, inside the loop
    // the drag runs, moves over to (in target) and lets go there. The
    // button is held before the first move until the idle pass has set
    // the source's add button, as a user's hand takes longer than that.
    // Returns whether a drag ran.
    bool DragWithMouse(const TDragStart& start, QWidget* target, QPoint to) {
        QTest::mousePress(start.Source, Qt::LeftButton, {}, start.At);
        if (start.Add && !WaitUntil([&] { return start.Add->isEnabled(); }, 2000)) {
            QTest::mouseRelease(start.Source, Qt::LeftButton, {}, start.At);
            ADD_FAILURE() << "the add button stays disabled";
            return false;
        }
        bool dragged = false;
        QTimer steps;
        steps.setInterval(5);
        QObject::connect(&steps, &QTimer::timeout, [&] {
            // Only while the drag runs (its object lives under the source).
            if (dragged || start.Source->findChildren<QDrag*>().isEmpty()) return;
            dragged = true;
            QTest::mouseMove(target, to - QPoint(4, 2));
            QTest::mouseMove(target, to);
            QTest::mouseRelease(target, Qt::LeftButton, {}, to);
        });
        steps.start();
        const int step = QApplication::startDragDistance() + 2;
        for (int i = 1; i <= 3 && !dragged; ++i) {
            QTest::mouseMove(start.Source, start.At + QPoint(i * step, 1));
        }
        steps.stop();
        if (!dragged) QTest::mouseRelease(start.Source, Qt::LeftButton, {}, start.At);
        return dragged;
    }

    TCompareForm* m_compare = nullptr;
    std::unique_ptr<TForeignSource> m_foreign;
};

std::vector<std::string> DiskNames(TTreeNode* catalog) {
    std::vector<std::string> names;
    for (TTreeNode* disk : catalog->Children())
        names.push_back(disk->Text());
    return names;
}

class DragSources : public UserListDragTest, public ::testing::WithParamInterface<TDragCase> {};

TEST_P(DragSources, DropLandsWhereTheSourceAllows) {
    const TDragCase& c = GetParam();
    const TDragStart start = c.Start(*this);
    ASSERT_TRUE(start.Source);
    TUserListForm& list = *UserListForm;
    QWidget* target = list.UserListView->DetailsView()->viewport();
    QPoint to(40, 40);
    if (c.Target == TTarget::OtherCatalog) {
        target = m_form->DBTree->viewport();
        to = TreePoint(Catalog("Second"));
    }
    ASSERT_TRUE(DragWithMouse(start, target, to));

    if (c.Target == TTarget::UserList) {
        // The drop presses the add button once the drag has ended.
        if (!start.Expected.empty())
            EXPECT_TRUE(WaitUntil([&] { return !list.List.empty(); }, 2000));
        else
            QTest::qWait(50); // a refused drop: nothing may come late either
        // The list keeps its own order (by name).
        std::vector<TItemHeader*> listed = list.List, expected = start.Expected;
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(list.UserListView->ItemCount(), int(start.Expected.size()));
    } else {
        QTest::qWait(50);
        EXPECT_EQ(DiskNames(Catalog("Sample")), c.SampleDisks);
        EXPECT_EQ(DiskNames(Catalog("Second")), c.SecondDisks);
        EXPECT_TRUE(list.List.empty());
    }
}

const TDragCase DragCases[] = {
    {"MainListFileInFolder",
     [](UserListDragTest& t) {
         TTreeNode* beta = t.Folder("Beta");
         return t.FromMainList(beta, t.File(beta, "b2"));
     },
     TTarget::UserList,
     {},
     {}},
    {"MainListFolder",
     [](UserListDragTest& t) { return t.FromMainList(t.Disk(), t.Folder("Alpha")->Data); },
     TTarget::UserList,
     {},
     {}},
    {"MainListArchiveMember",
     [](UserListDragTest& t) {
         TFileRecord* member = t.ArchiveMember();
         return t.FromMainList(member->Node, member);
     },
     TTarget::UserList,
     {},
     {}},
    {"MainTreeFolder",
     [](UserListDragTest& t) { return t.FromTree(t.Folder("Alpha")); },
     TTarget::UserList,
     {},
     {}},
    {"SearchResultsSeveralRows",
     [](UserListDragTest& t) { return t.FromSearch(); },
     TTarget::UserList,
     {},
     {}},
    {"ComparisonRows",
     [](UserListDragTest& t) { return t.FromCompare(); },
     TTarget::UserList,
     {},
     {}},
    {"DesktopFilesRefused",
     [](UserListDragTest& t) { return t.FromForeign(true); },
     TTarget::UserList,
     {},
     {}},
    {"TextRefused",
     [](UserListDragTest& t) { return t.FromForeign(false); },
     TTarget::UserList,
     {},
     {}},
    {"TreeDiskMovesToOtherCatalog",
     [](UserListDragTest& t) {
         TDragStart start = t.FromTree(t.Disk());
         start.Add = nullptr;
         return start;
     },
     TTarget::OtherCatalog,
     {},
     {"Disk one", "Disk one (2)"}},
    {"MainListSeveralDisksMoveToOtherCatalog",
     [](UserListDragTest& t) { return t.SeveralDisks(); },
     TTarget::OtherCatalog,
     {},
     {"Disk one", "Disk one (2)"}},
    {"MainListFileOnCatalogChangesNothing",
     [](UserListDragTest& t) {
         TDragStart start = t.FromMainList(t.Disk(), t.File(t.Disk(), "readme.txt"));
         start.Add = nullptr;
         return start;
     },
     TTarget::OtherCatalog,
     {"Disk one"},
     {"Disk one"}},
    {"TreeFolderOnCatalogChangesNothing",
     [](UserListDragTest& t) {
         TDragStart start = t.FromTree(t.Folder("Beta"));
         start.Add = nullptr;
         return start;
     },
     TTarget::OtherCatalog,
     {"Disk one"},
     {"Disk one"}},
};

INSTANTIATE_TEST_SUITE_P(Sources, DragSources, ::testing::ValuesIn(DragCases),
                         [](const ::testing::TestParamInfo<TDragCase>& info) {
                             return std::string(info.param.Name);
                         });

// The drag takes the release of the button that started it: the tree
// must not wait for that release before it follows clicks again.
TEST_F(UserListDragTest, TheTreeTakesClicksAfterADragEndedOnIt) {
    ASSERT_TRUE(DragWithMouse(FromTree(Folder("Beta")), m_form->DBTree->viewport(),
                              TreePoint(Catalog("Second"))));
    for (TTreeNode* node : {Folder("Alpha"), Catalog("Second")}) {
        QTest::mouseClick(m_form->DBTree->viewport(), Qt::LeftButton, {}, TreePoint(node));
        EXPECT_EQ(m_form->SelectedNode(), node) << node->Text();
    }
}

} // namespace
