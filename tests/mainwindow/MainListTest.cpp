// The main road through the main list and tree: sorting by the column
// headers, column widths, the popups and keys that remove and rename disks,
// and no enabled control of the window that does nothing.
#include "MainFormTestSupport.h"

#include "mainwindow/CatalogCommands.h"
#include "mainwindow/CatalogPopups.h"
#include "mainwindow/DiskCommandWiring.h"
#include "mainwindow/MainFormCommands.h"
#include "platform/FakeDrives.h"
#include "scanner/AddDiskForm.h"
#include "scanner/AddDiskHooks.h"
#include "scanner/ScanHooks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>

namespace {

class TMainListTest : public TMainFormTest {
protected:
    // A window with the catalog commands and the disk commands, the sample
    // catalog open and its disk listed.
    TMainForm& Open() {
        WriteRevisionMarker();
        const QString file = WriteSampleCatalog(m_dir.File("Sample.ctf"));
        TMainForm& form = MakeForm({file}, false);
        commands = InstallCatalogCommands(&form);
        InstallDiskCommands(form);
        form.AppIdle();
        catalog = form.Nodes.Item(0);
        disk = catalog->Item(0);
        form.DBTree->SetSelected(disk);
        form.DBTreeChange(nullptr, disk);
        return form;
    }
    void TearDown() override {
        delete AddDiskForm;
        AddDiskForm = nullptr;
        ScanHooks() = TScanHooks{};
        TMainFormTest::TearDown();
    }
    void ClickHeader(int column) {
        m_form->ListViewColumnClick(column);
        QApplication::processEvents(); // the header's own arrow flip comes and goes
    }
    QHeaderView* Header() { return m_form->ListView->DetailsView()->header(); }
    // A second disk in the catalog, as a scan leaves it.
    TTreeNode* AddDisk(const std::string& name) {
        TDiskRecord* record = NewDiskRecord();
        TTreeNode* node = m_form->Nodes.AddChild(catalog, name, record);
        record->Node = node;
        return node;
    }
    QStringList PopupTexts(QMenu& menu) {
        QStringList texts;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) texts << a->text();
        return texts;
    }
    QAction* Item(QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    // A popup item's command runs once the popup has closed.
    void Run(QAction* action) {
        ASSERT_NE(action, nullptr);
        action->trigger();
        QApplication::processEvents();
    }
    void Key(QWidget* widget, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }

    TCatalogCommands* commands = nullptr;
    TTreeNode* catalog = nullptr;
    TTreeNode* disk = nullptr;
};

// Signals are connected: the action or button reaches a handler.
class TSignalPeek : public QObject {
public:
    // A pointer to the protected member, named through this class, may be
    // applied to any object (a cast to this class would not be one).
    static bool Connected(const QObject* object, const QMetaMethod& signal) {
        const auto connected = &TSignalPeek::isSignalConnected;
        return (object->*connected)(signal);
    }
};

bool Bound(const QAction* action) {
    return action->menu() ||
           TSignalPeek::Connected(action, QMetaMethod::fromSignal(&QAction::triggered)) ||
           TSignalPeek::Connected(action, QMetaMethod::fromSignal(&QAction::toggled));
}

bool Bound(const QAbstractButton* button) {
    for (const QMetaMethod& signal : {QMetaMethod::fromSignal(&QAbstractButton::clicked),
                                      QMetaMethod::fromSignal(&QAbstractButton::toggled),
                                      QMetaMethod::fromSignal(&QAbstractButton::pressed)})
        if (TSignalPeek::Connected(button, signal)) return true;
    return false;
}

// Every enabled action of the window's menus (recursively) and every
// enabled, shown button is bound.
QStringList UnboundControls(QWidget* window) {
    QStringList unbound;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        emit menu->aboutToShow(); // menus settle their items as they open
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isEnabled() || !a->isVisible()) continue;
            if (a->menu())
                walk(a->menu());
            else if (!Bound(a))
                unbound << menu->title() + " > " + a->text();
        }
    };
    if (auto* main = qobject_cast<QMainWindow*>(window))
        for (QAction* a : main->menuBar()->actions())
            if (a->menu()) walk(a->menu());
    // Check boxes hold choices the window reads; commands are the rest.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->window() == window && b->isEnabled() && !b->isHidden() &&
            !qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b) && !Bound(b))
            unbound << b->metaObject()->className() + QStringLiteral(" ") + b->text();
    return unbound;
}

} // namespace

TEST_F(TMainListTest, ColumnClicksSortReverseAndShowTheKey) {
    TMainForm& form = Open();
    // Files level, key 1 (extension) at first start: folders before files.
    EXPECT_EQ(Header()->sortIndicatorSection(), 1);
    EXPECT_TRUE(Header()->isSortIndicatorShown());

    ClickHeader(2); // size
    EXPECT_EQ(form.SortState.FileSortKey, 2);
    EXPECT_EQ(Header()->sortIndicatorSection(), 2);
    EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(Column(0), (QStringList{"Alpha", "Beta", "Gamma", "readme.txt", "big.bin"}));
    const QStringList before = Column(0);

    ClickHeader(2); // the key's column again: reversed
    EXPECT_TRUE(form.SortState.ReverseSort);
    EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Header()->sortIndicatorSection(), 2);
    QStringList reversed = before;
    std::reverse(reversed.begin(), reversed.end()); // files before folders then
    EXPECT_EQ(Column(0), reversed);
    ClickHeader(2); // and back to the order before
    EXPECT_FALSE(form.SortState.ReverseSort);
    EXPECT_EQ(Column(0), before);

    ClickHeader(0); // name
    EXPECT_EQ(Column(0), (QStringList{"Alpha", "Beta", "Gamma", "big.bin", "readme.txt"}));
    EXPECT_EQ(Header()->sortIndicatorSection(), 0);

    // The disks level keeps its own key: listing the catalog shows it.
    form.DBTree->SetSelected(catalog);
    form.DBTreeChange(nullptr, catalog);
    EXPECT_EQ(Header()->sortIndicatorSection(), form.SortState.DiskSortKey);

    // Disks added by a scan are sorted as the tree sorts them.
    ASSERT_TRUE(ScanHooks().SortDiskNodes);
    AddDisk("Another");
    form.SortState.DiskSortKey = 0;
    ScanHooks().SortDiskNodes(catalog);
    EXPECT_EQ(catalog->Item(0)->Text(), "Another");
    CloseAllCatalogs(false);
}

TEST_F(TMainListTest, ColumnWidthsStayAsTheUserSetThem) {
    TMainForm& form = Open();
    // First widths: a name and a description have room, attributes do not
    // take a name's width.
    EXPECT_GT(form.ListView->ColumnWidth(0), 150);
    EXPECT_GT(form.ListView->ColumnWidth(6), 200);
    EXPECT_LT(form.ListView->ColumnWidth(5), form.ListView->ColumnWidth(0) / 2);

    Header()->resizeSection(0, 333); // the user drags the divider
    Header()->resizeSection(6, 77);
    TTreeNode* alpha = Child(disk, "Alpha");
    form.DBTree->SetSelected(alpha);
    form.DBTreeChange(nullptr, alpha);
    EXPECT_EQ(form.ListView->ColumnWidth(0), 333);
    // Through the catalog's disk columns and back.
    form.DBTree->SetSelected(catalog);
    form.DBTreeChange(nullptr, catalog);
    EXPECT_EQ(form.ListView->Columns()[0].Caption, "Disk name");
    Header()->resizeSection(0, 222);
    form.DBTree->SetSelected(disk);
    form.DBTreeChange(nullptr, disk);
    EXPECT_EQ(form.ListView->ColumnWidth(0), 333);
    EXPECT_EQ(form.ListView->ColumnWidth(6), 77);
    form.DBTree->SetSelected(catalog);
    form.DBTreeChange(nullptr, catalog);
    EXPECT_EQ(form.ListView->ColumnWidth(0), 222);

    // The last catalog closed: the disk columns, as at start-up.
    form.DBTree->SetSelected(disk);
    form.DBTreeChange(nullptr, disk);
    CloseAllCatalogs(false);
    EXPECT_EQ(form.ListView->ItemCount(), 0);
    EXPECT_EQ(form.ListView->Columns()[0].Caption, "Disk name");
}

TEST_F(TMainListTest, PopupsAndKeysRemoveAndRenameDisks) {
    TMainForm& form = Open();
    TTreeNode* second = AddDisk("Second");
    TTreeNode* third = AddDisk("Third");

    // The tree popup on a disk node (selected as it opens).
    QMenu treeMenu;
    BuildTreePopup(treeMenu, form, second);
    EXPECT_EQ(form.SelectedNode(), second);
    EXPECT_EQ(PopupTexts(treeMenu),
              (QStringList{"Update Disk Data", "Re&name", "&Remove Disk..."}));
    Run(Item(treeMenu, "Re&name"));
    EXPECT_TRUE(TypeLabel(form.DBTree, "Disk one")); // a sibling's name: made unique
    EXPECT_EQ(second->Text(), "Disk one (2)");
    m_messages.Answer(mrCancel);
    Run(Item(treeMenu, "&Remove Disk..."));
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Text,
              "Please confirm removing all data for disk \"Disk one (2)\" from the catalog.");
    EXPECT_EQ(catalog->Count(), 3);
    m_messages.Answer(mrOk);
    Run(Item(treeMenu, "&Remove Disk..."));
    EXPECT_EQ(catalog->Count(), 2);
    EXPECT_TRUE(form.updatesEnabled());

    // Del on a disk node of the tree.
    form.DBTree->SetSelected(third);
    m_messages.Answer(mrOk);
    Key(form.DBTree, Qt::Key_Delete);
    EXPECT_EQ(catalog->Count(), 1);
    EXPECT_TRUE(static_cast<TCatalogRecord*>(catalog->Data)->Modified);

    // The list popup on a disk row of the catalog; F2 and Del in the list.
    TTreeNode* fourth = AddDisk("Fourth");
    form.DBTree->SetSelected(catalog);
    form.DBTreeChange(nullptr, catalog);
    ASSERT_EQ(form.ListView->ItemCount(), 2);
    const int row = form.ListItems[0] == fourth->Data ? 0 : 1;
    QMenu listMenu;
    BuildListPopup(listMenu, form, row);
    EXPECT_EQ(form.ListView->GetFocusedIndex(), row);
    EXPECT_EQ(PopupTexts(listMenu),
              (QStringList{"&Open", "Update Disk Data", "Re&name", "&Remove Disk..."}));
    Key(form.ListView->DetailsView(), Qt::Key_F2);
    EXPECT_TRUE(TypeLabel(form.ListView->DetailsView(), "Renamed"));
    EXPECT_EQ(fourth->Text(), "Renamed");
    m_messages.Answer(mrOk);
    Key(form.ListView->DetailsView(), Qt::Key_Delete);
    EXPECT_EQ(catalog->Count(), 1);
    EXPECT_EQ(form.ListView->ItemCount(), 1);

    // The popup of a folder row only opens it; beside the nodes: new or open.
    form.DBTree->SetSelected(disk);
    form.DBTreeChange(nullptr, disk);
    QMenu folderMenu;
    BuildListPopup(folderMenu, form, 0);
    EXPECT_EQ(PopupTexts(folderMenu), QStringList{"&Open"});
    Run(folderMenu.actions()[0]);
    EXPECT_EQ(form.SelectedNode()->Parent(), disk);
    QMenu emptyMenu;
    BuildTreePopup(emptyMenu, form, nullptr);
    EXPECT_EQ(PopupTexts(emptyMenu), (QStringList{"&New Catalog...", "&Open Catalog..."}));

    // Del on a catalog node asks before it closes the catalog.
    form.DBTree->SetSelected(catalog);
    m_messages.Clear();
    m_messages.Answer(mrCancel);
    Key(form.DBTree, Qt::Key_Delete);
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Text, "Would you really like to close selected catalog?");
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Confirm closing");
    EXPECT_EQ(form.Nodes.Count(), 1);
    m_messages.Answer(mrOk);
    m_messages.Answer(mrNo); // not saved
    Key(form.DBTree, Qt::Key_Delete);
    EXPECT_EQ(form.Nodes.Count(), 0);
}

TEST_F(TMainListTest, EveryEnabledControlIsBound) {
    TMainForm& form = Open();
    EXPECT_EQ(UnboundControls(&form), QStringList());
    // The about box is not there: Help > About is not offered.
    QAction* about = form.findChild<QAction*>("MenuAbout");
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->isEnabled());
    int shown = 0;
    MainWindowHooks().ShowAbout = [&] { ++shown; };
    for (QObject* o : about->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o)) emit menu->aboutToShow();
    EXPECT_TRUE(about->isEnabled());
    about->trigger();
    EXPECT_EQ(shown, 1);

    // The Add Disk dialog with a drive chosen.
    TTestDir data;
    TFakeDriveService drives;
    drives.Add(data.Path(), TDriveKind::Fixed, 5);
    delete AddDiskForm;
    AddDiskForm = new TAddDiskForm(&form);
    AddDiskForm->PrepareForm(nullptr);
    AddDiskForm->show();
    AddDiskForm->AdvancedBtn->click();
    AddDiskForm->ButtonFor(data.Path())->click();
    EXPECT_TRUE(AddDiskForm->OKBtn->isEnabled());
    EXPECT_EQ(UnboundControls(AddDiskForm), QStringList());
    // Disk Info comes with the properties dialog.
    EXPECT_TRUE(AddDiskForm->DiskInfoBtn->isHidden());
    AddDiskHooks().ShowDiskProperties = [](TDiskRecord*) {};
    AddDiskForm->PrepareForm(nullptr);
    AddDiskForm->SelectDrive(nullptr);
    AddDiskForm->ButtonFor(data.Path())->click();
    EXPECT_TRUE(AddDiskForm->DiskInfoBtn->isVisible());
    EXPECT_TRUE(AddDiskForm->DiskInfoBtn->isEnabled());
    AddDiskForm->hide();
    CloseAllCatalogs(false);
}

TEST_F(TMainListTest, SortButtonsAndArrangeItemsFollowTheKey) {
    TMainForm& form = Open();
    auto* size = form.findChild<QAbstractButton*>("ButtonSort3");
    auto* reverse = form.findChild<QAbstractButton*>("ButtonReverseSort");
    ASSERT_NE(size, nullptr);
    ASSERT_NE(reverse, nullptr);
    EXPECT_TRUE(size->isEnabled());
    EXPECT_EQ(size->toolTip(), "Sort by Size");
    size->click();
    EXPECT_EQ(form.SortState.FileSortKey, 2);
    EXPECT_TRUE(size->isChecked());
    EXPECT_EQ(Header()->sortIndicatorSection(), 2);
    EXPECT_EQ(Column(0).mid(3), (QStringList{"readme.txt", "big.bin"}));
    reverse->click();
    EXPECT_TRUE(form.SortState.ReverseSort);
    EXPECT_EQ(Column(0).first(), "big.bin");

    QAction* byName = form.findChild<QAction*>("MenuSort1");
    QAction* menuReverse = form.findChild<QAction*>("MenuReverseSort");
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(menuReverse, nullptr);
    EXPECT_EQ(byName->text(), "Arrange by &Filename");
    EXPECT_TRUE(menuReverse->isChecked());
    menuReverse->trigger();
    EXPECT_FALSE(form.SortState.ReverseSort);
    EXPECT_FALSE(reverse->isChecked());
    byName->trigger();
    EXPECT_EQ(form.SortState.FileSortKey, 0);
    EXPECT_TRUE(byName->isChecked());
    EXPECT_FALSE(size->isChecked());
    EXPECT_EQ(Column(0), (QStringList{"Alpha", "Beta", "Gamma", "big.bin", "readme.txt"}));

    // The disks level: its own captions and hints.
    form.DBTree->SetSelected(catalog);
    form.DBTreeChange(nullptr, catalog);
    EXPECT_EQ(byName->text(), "Arrange by &Disk Name");
    EXPECT_EQ(size->toolTip(), "Sort by Volume Label");
    CloseAllCatalogs(false);
    EXPECT_FALSE(size->isEnabled()); // nothing listed, nothing to sort
}
