// Catalogs and disks renamed in place, in the tree and in the list of a
// catalog's disks: F2 or a slow second click opens the label's editor, Enter
// keeps what was typed (a disk's name made unique in its catalog), Esc or an
// empty text keeps the old name.
#include "MainFormTestSupport.h"
#include "core/CatalogReader.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainFormCommands.h"
#include "support/WaitUntil.h"

#include <QStyleHints>

namespace {

// A form over one sample catalog, plus a second disk "Photos" beside the catalog's first disk, so
// that a typed name can clash with a sibling's.
class RenameInPlaceTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
        MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))}, false);
        InstallCatalogCommands(m_form.get());
        m_form->AppIdle();
        // Key clicks and focus reach the views only in the active window, and the last test checks
        // hasFocus(), so the test stops here if the window never becomes active.
        QApplication::setActiveWindow(m_form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        m_catalog = m_form->Nodes.Item(0);
        m_disk = m_catalog->Item(0);
        // The record's Node is set back to its new node, linking record and node both ways, as the
        // catalog-writing code in this document does for every record.
        TDiskRecord* record = NewDiskRecord();
        m_other = m_form->Nodes.AddChild(m_catalog, "Photos", record);
        record->Node = m_other;
    }
    bool Modified() const { return static_cast<TCatalogRecord*>(m_catalog->Data)->Modified; }
    // Both flags are cleared so that each case starts unmodified, and Modified() afterwards shows
    // only what that case did.
    void Unmodify() {
        static_cast<TCatalogRecord*>(m_catalog->Data)->Modified = 0;
        static_cast<TDiskRecord*>(m_disk->Data)->Modified = 0;
    }
    // The view that edits: the tree with the disk selected, or the list of
    // the catalog's disks with the disk's row focused.
    QAbstractItemView* Focus(bool inList) {
        if (!inList) {
            m_form->DBTree->SetSelected(m_disk);
            m_form->DBTree->setFocus();
            return m_form->DBTree;
        }
        m_form->DBTree->SetSelected(m_catalog);
        // DBTreeChange is called directly so that the list is refilled with the catalog's disk
        // records before the disk's row is looked up.
        m_form->DBTreeChange(nullptr, m_catalog);
        // The disk's row is its record's position in ListItems. EXPECT_NE is used because an
        // ASSERT cannot return from a function that returns a pointer.
        const auto it = std::find(m_form->ListItems.begin(), m_form->ListItems.end(), m_disk->Data);
        EXPECT_NE(it, m_form->ListItems.end());
        m_form->ListView->FocusItem(int(it - m_form->ListItems.begin()), false);
        QAbstractItemView* view = m_form->ListView->DetailsView();
        view->setFocus();
        return view;
    }
    QRect LabelRect(QAbstractItemView* view) {
        if (view == m_form->DBTree) return view->visualRect(m_form->TreeModel->IndexOf(m_disk));
        // In the list, the label is in column 0 of the focused row.
        return view->visualRect(view->currentIndex().siblingAtColumn(0));
    }

    TTreeNode* m_catalog = nullptr;
    TTreeNode* m_disk = nullptr;
    TTreeNode* m_other = nullptr;
};

TEST_F(RenameInPlaceTest, F2EditsTheDiskNameInTheTreeAndTheList) {
    struct TCase {
        const char* Typed;
        Qt::Key End;
        const char* Name; // the disk's name afterwards
        bool Modified;
    };
    // "  Spaced  " is trimmed to "Spaced"; "Photos" clashes with m_other and becomes "Photos (2)";
    // empty or blank text, the same name, and Esc all leave "Disk one" with nothing marked
    // modified.
    const TCase cases[] = {
        {"Backup", Qt::Key_Return, "Backup", true},
        {"  Spaced  ", Qt::Key_Return, "Spaced", true},
        {"Photos", Qt::Key_Return, "Photos (2)", true}, // a sibling's name
        {"", Qt::Key_Return, "Disk one", false},        // nothing typed: the old name
        {"   ", Qt::Key_Return, "Disk one", false},
        {"Disk one", Qt::Key_Return, "Disk one", false}, // the same name changes nothing
        {"Dropped", Qt::Key_Escape, "Disk one", false},
    };
    // Every case runs first in the tree and then in the list, each from the same start.
    for (const bool inList : {false, true})
        for (const TCase& c : cases) {
            const std::string where = std::string(inList ? "list: " : "tree: ") + c.Typed;
            // An earlier case may have renamed the disk, so its name and flags are reset.
            m_disk->SetText("Disk one");
            Unmodify();
            QAbstractItemView* view = Focus(inList);
            QTest::keyClick(view, Qt::Key_F2);
            QLineEdit* editor = LabelEditor(view);
            ASSERT_NE(editor, nullptr) << where;
            EXPECT_EQ(editor->text(), "Disk one") << where;
            // The old name opens fully selected, so typing replaces it instead of adding to it.
            EXPECT_EQ(editor->selectedText(), "Disk one") << where;
            EXPECT_TRUE(TypeLabel(view, QString::fromLatin1(c.Typed), c.End)) << where;
            EXPECT_EQ(LabelEditor(view), nullptr) << where;
            EXPECT_EQ(m_disk->Text(), c.Name) << where;
            EXPECT_EQ(Modified(), c.Modified) << where;
            if (inList) {
                const int row = m_form->ListView->GetFocusedIndex();
                // The list's caption must follow the new name, read from the row that still has
                // the focus.
                EXPECT_EQ(GetListItemCaption(m_form->ListView, row).toStdString(), c.Name) << where;
            }
        }
}

TEST_F(RenameInPlaceTest, ACatalogTakesTheNameAsTypedAndFoldersAndFilesAreNotEdited) {
    m_form->DBTree->SetSelected(m_catalog);
    m_form->DBTree->setFocus();
    QTest::keyClick(m_form->DBTree, Qt::Key_F2);
    // "Photos" is also a disk's name, yet a catalog takes it without a " (2)" suffix.
    EXPECT_TRUE(TypeLabel(m_form->DBTree, "Photos"));
    EXPECT_EQ(m_catalog->Text(), "Photos");
    EXPECT_TRUE(Modified());

    // The disk's folders are read so that "Alpha" exists as a tree node.
    LoadSubfolders(m_disk, false, false);
    TTreeNode* folder = Child(m_disk, "Alpha");
    ASSERT_NE(folder, nullptr);
    m_form->DBTree->SetSelected(folder);
    QTest::keyClick(m_form->DBTree, Qt::Key_F2);
    EXPECT_EQ(LabelEditor(m_form->DBTree), nullptr);

    // The list is filled with the disk's contents; no row of it may open an editor.
    m_form->DBTreeChange(nullptr, m_disk);
    QAbstractItemView* list = m_form->ListView->DetailsView();
    for (int row = 0; row < m_form->ListView->ItemCount(); ++row) {
        m_form->ListView->FocusItem(row, false);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
        EXPECT_EQ(LabelEditor(list), nullptr) << row; // folders and files
    }
}

TEST_F(RenameInPlaceTest, ASlowSecondClickEditsADoubleClickDoesNot) {
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    for (const bool inList : {false, true}) {
        QAbstractItemView* view = Focus(inList);
        const QPoint label = LabelRect(view).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, label);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, label);
        // The condition is never true, so this only lets more than the double-click interval pass;
        // an edit started late by the double click would show up by then.
        WaitUntil([] { return false; }, interval + 100);
        EXPECT_EQ(LabelEditor(view), nullptr) << inList;

        view = Focus(inList);
        // The click is delayed past the double-click interval, so it counts as a separate slow
        // click on the already selected label rather than part of a double click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, label, interval + 50);
        // The editor may open only after a delay, so the test waits for it.
        EXPECT_TRUE(WaitUntil([&] { return LabelEditor(view) != nullptr; }, interval + 1000))
            << inList;
        EXPECT_TRUE(TypeLabel(view, "Clicked")) << inList;
        EXPECT_EQ(m_disk->Text(), "Clicked") << inList;
        // The name is put back for the next pass.
        m_disk->SetText("Disk one");
    }

    // A click that brings the focus back to the view only focuses it.
    for (const bool inList : {false, true}) {
        QAbstractItemView* view = Focus(inList);
        QWidget* other = inList ? static_cast<QWidget*>(m_form->DBTree)
                                : static_cast<QWidget*>(m_form->ListView->DetailsView());
        // With the focus on the other view first, the click below only brings the focus back and
        // must not open an editor.
        other->setFocus();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, LabelRect(view).center());
        WaitUntil([] { return false; }, interval + 100);
        EXPECT_EQ(LabelEditor(view), nullptr) << inList;
        EXPECT_TRUE(view->hasFocus()) << inList;
    }
}

TEST_F(RenameInPlaceTest, NoEditStartsWhileASearchRuns) {
    bool searching = true;
    // The hook reports a search as running. The message this triggers is answered with mrOk
    // beforehand, so it does not wait for a user.
    MainWindowHooks().SearchRunning = [&searching] { return searching; };
    m_messages.Answer(mrOk);
    QAbstractItemView* view = Focus(false);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(LabelEditor(view), nullptr);
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Can't Update Data");

    // A search started while the name was typed: the old name stays.
    searching = false;
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_NE(LabelEditor(view), nullptr);
    searching = true;
    m_messages.Answer(mrOk);
    EXPECT_TRUE(TypeLabel(view, "Late"));
    EXPECT_EQ(m_disk->Text(), "Disk one");
}

} // namespace
