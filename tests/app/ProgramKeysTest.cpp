// Every key the program shows in a menu, a toolbar hint or its manual, pressed
// in the whole program with the tree focused and with the list focused: each
// runs its command once, or nothing where the command is disabled for that
// target.
#include "ProgramTest.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

namespace {

// A key, where it is pressed, and what it must do there (as TProgramTest::Press
// tells it): empty when it does nothing at all.
struct TKeyRow {
    QKeyCombination Key;
    TFocus Focus;
    QStringList Expected;
};

TEST_F(TProgramTest, EveryAdvertisedKeyRunsItsCommandFromTheTreeAndTheList) {
    const QString props = QStringLiteral("action:MenuProperties");
    const QString search = QStringLiteral("action:MenuSearch");
    const QString back = QStringLiteral("select:Sample");
    const std::vector<TKeyRow> rows = {
        // The File menu (and the manual's Catalogs, Adding a disk and Reports pages).
        {Qt::CTRL | Qt::Key_N, Tree, {"action:MenuNewCat", "window:TEditForm"}},
        {Qt::CTRL | Qt::Key_N, List, {"action:MenuNewCat", "window:TEditForm"}},
        {Qt::CTRL | Qt::Key_O, Tree, {"action:MenuOpen", "file:open"}},
        {Qt::CTRL | Qt::Key_O, List, {"action:MenuOpen", "file:open"}},
        {Qt::CTRL | Qt::Key_S, Tree, {"action:MenuSave"}},
        {Qt::CTRL | Qt::Key_S, List, {"action:MenuSave"}},
        {Qt::CTRL | Qt::Key_A, Tree, {"action:MenuAddDisk", "window:TAddDiskForm"}},
        {Qt::CTRL | Qt::Key_A, List, {"action:MenuAddDisk", "window:TAddDiskForm"}},
        {Qt::CTRL | Qt::Key_R, Tree, {"action:MenuReportGen", "window:TReportGenForm"}},
        {Qt::CTRL | Qt::Key_R, List, {"action:MenuReportGen", "window:TReportGenForm"}},
        {Qt::ALT | Qt::Key_F4, Tree, {"action:MenuExit", "close"}},
        {Qt::ALT | Qt::Key_F4, List, {"action:MenuExit", "close"}},
        // The Item menu and the toolbar's hints.
        {Qt::CTRL | Qt::Key_P, Tree, {props, "window:TPropertiesForm"}},
        {Qt::CTRL | Qt::Key_P, List, {props, "window:TPropertiesForm"}},
        {Qt::Key_F4, Tree, {props, "window:TPropertiesForm"}},
        {Qt::Key_F4, List, {props, "window:TPropertiesForm"}},
        {Qt::ALT | Qt::Key_Return, Tree, {props, "window:TPropertiesForm"}},
        {Qt::ALT | Qt::Key_Return, List, {props, "window:TPropertiesForm"}},
        {Qt::CTRL | Qt::Key_E, Tree, {"action:MenuEditDesc", "window:TDescAssistForm"}},
        {Qt::CTRL | Qt::Key_E, List, {"action:MenuEditDesc", "window:TDescAssistForm"}},
        {Qt::CTRL | Qt::Key_L, Tree, {"action:MenuAddUser"}},
        {Qt::CTRL | Qt::Key_L, List, {"action:MenuAddUser"}},
        // View works on a file: with the tree focused the target is the disk.
        {Qt::CTRL | Qt::Key_I, Tree, {}},
        {Qt::CTRL | Qt::Key_I, List, {"action:MenuViewFile"}},
        // The Tools menu.
        {Qt::CTRL | Qt::Key_F, Tree, {search, "window:TSearchForm"}},
        {Qt::CTRL | Qt::Key_F, List, {search, "window:TSearchForm"}},
        {Qt::Key_F3, Tree, {search, "window:TSearchForm"}},
        {Qt::Key_F3, List, {search, "window:TSearchForm"}},
        {Qt::CTRL | Qt::Key_U, Tree, {"action:MenuUserList", "window:TUserListForm"}},
        {Qt::CTRL | Qt::Key_U, List, {"action:MenuUserList", "window:TUserListForm"}},
        // Help.
        {Qt::Key_F1, Tree, {"window:THelpWindow"}},
        {Qt::Key_F1, List, {"window:THelpWindow"}},
        {Qt::SHIFT | Qt::Key_F1, Tree, {"action:MenuWhatIsHelp", "whatsthis"}},
        {Qt::SHIFT | Qt::Key_F1, List, {"action:MenuWhatIsHelp", "whatsthis"}},
        // The tree and the list's own keys (the manual's Browsing page).
        {Qt::Key_Backspace, Tree, {back}},
        {Qt::Key_Backspace, List, {"list:Sample"}},
        {Qt::CTRL | Qt::Key_PageUp, Tree, {back}},
        {Qt::CTRL | Qt::Key_PageUp, List, {"list:Sample"}},
        {Qt::Key_Escape, Tree, {back}},
        {Qt::Key_Escape, List, {"list:Sample"}},
        {Qt::Key_Return, List, {"window:TPropertiesForm"}}, // as the double-click setting says
        {Qt::Key_Return, ListOfDisks, {"select:Disk one"}},
        {Qt::ALT | Qt::Key_Return, ListOfDisks, {props, "window:TPropertiesForm"}},
        {Qt::Key_Delete, Tree, {"box:Delete disk"}},
        {Qt::Key_Delete, TreeOnCatalog, {"box:Confirm closing"}},
        {Qt::Key_Delete, ListOfDisks, {"box:Delete disk"}},
        {Qt::Key_Delete, List, {}},
        {Qt::Key_F2, Tree, {"edit"}},
        {Qt::Key_F2, TreeOnCatalog, {"edit"}},
        {Qt::Key_F2, ListOfDisks, {"edit"}},
        {Qt::Key_F2, List, {}},
    };
    for (const TKeyRow& row : rows) {
        static const char* const places[] = {" in the tree", " in the list",
                                             " in the tree on a catalog", " in the list of disks"};
        const QString key = QKeySequence(row.Key).toString() + places[row.Focus];
        const QStringList seen = Press(row.Key, row.Focus);
        QStringList actions = seen.filter(QStringLiteral("action:"));
        EXPECT_LE(actions.size(), 1) << key.toStdString() << ": " << seen.join(' ').toStdString();
        for (const QString& expected : row.Expected)
            EXPECT_TRUE(seen.contains(expected))
                << key.toStdString() << " should give " << expected.toStdString()
                << ", gave: " << seen.join(' ').toStdString();
        if (row.Expected.isEmpty()) {
            EXPECT_TRUE(seen.isEmpty())
                << key.toStdString() << ": " << seen.join(' ').toStdString();
        }
    }
}

} // namespace

namespace {

TEST_F(TProgramTest, TheSearchAndUserListWindowsKeysPressTheirButtons) {
    // Search results for "b", the file b2 focused in them.
    ASSERT_NO_FATAL_FAILURE(SearchForB2());
    auto focusRow = [](TExtListView* list, const QString& name) {
        QApplication::setActiveWindow(list->window());
        list->ClearSelection();
        list->FocusItem(RowOf(list, name), false);
        list->ActiveView()->setFocus();
        return list->ActiveView();
    };
    // The same keys in both windows. View looks for the medium first: it
    // asks for it, or says it is not there.
    struct TRow {
        QKeyCombination Key;
        QStringList Expected; // any of these
    };
    const TRow keys[] = {{Qt::CTRL | Qt::Key_R, {"window:TReportGenForm"}},
                         {Qt::CTRL | Qt::Key_P, {"window:TPropertiesForm"}},
                         {Qt::CTRL | Qt::Key_E, {"window:TDescAssistForm"}},
                         {Qt::CTRL | Qt::Key_I, {"window:TMediaForm", "box:No such device"}}};
    auto pressKeys = [&](TExtListView* list, const std::function<void()>& refresh,
                         const char* where) {
        for (const TRow& row : keys) {
            QWidget* view = focusRow(list, "b2");
            refresh();
            const QStringList seen = PressAt(view, row.Key);
            EXPECT_TRUE(std::any_of(row.Expected.begin(), row.Expected.end(),
                                    [&](const QString& e) { return seen.contains(e); }))
                << QKeySequence(row.Key).toString().toStdString() << " in " << where << " gave "
                << seen.join(' ').toStdString();
        }
    };
    pressKeys(
        SearchForm->FoundList, [] { SearchForm->RefreshRequests(); }, "the search window");

    // Ctrl+L adds the focused result to the user list (once it exists).
    EnsureUserListForm();
    TItemHeader* b2 = GetListItemRecord(SearchForm->FoundList, RowOf(SearchForm->FoundList, "b2"));
    ASSERT_NE(b2, nullptr);
    SearchForm->RefreshRequests();
    PressAt(focusRow(SearchForm->FoundList, "b2"), Qt::CTRL | Qt::Key_L);
    EXPECT_TRUE(InList(b2, slotUserList));

    // The user list with b2 in it.
    ShowUserList();
    ASSERT_TRUE(UserListForm && UserListForm->isVisible());
    pressKeys(
        UserListForm->UserListView, [] { UserListForm->UpdateButtons(true); }, "the user list");
}

TEST_F(TProgramTest, TheSearchWindowsTextFieldsKeepTheKeysTheyEditWith) {
    // Search results for "b", the file b2 focused in them.
    Prepare(Tree);
    QTest::keyClick(m_form->DBTree, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(SearchForm && SearchForm->isVisible());
    TSearchForm& search = *SearchForm;
    search.ByNameCheck->setChecked(true);
    search.NameEdit->setText("b");
    search.BtnFindClick();
    SearchEngine().WaitForEnd();
    search.ByDateCheck->setChecked(true); // its page's fields too
    search.DateAllowTollerance->setChecked(true);
    ASSERT_TRUE(WaitUntil([] { return RowOf(SearchForm->FoundList, "b2") >= 0; }, 5000));
    const int hits = search.FoundList->ItemCount();

    // The window's keys, and what each does when it runs; the result list's
    // own keys must do nothing from a text field.
    struct TKey {
        QKeyCombination Key;
        QStringList Runs; // any of these; empty for a key of the list
    };
    const TKey keys[] = {
        {Qt::CTRL | Qt::Key_R, {"window:TReportGenForm"}},
        {Qt::CTRL | Qt::Key_P, {"window:TPropertiesForm"}},
        {Qt::CTRL | Qt::Key_E, {"window:TDescAssistForm"}},
        {Qt::CTRL | Qt::Key_I, {"window:TMediaForm", "box:No such device"}},
        {Qt::Key_Delete, {}},
        {Qt::SHIFT | Qt::Key_Delete, {}},
        {Qt::Key_F4, {}},
        {Qt::CTRL | Qt::Key_T, {}},
    };
    for (QWidget* field :
         {static_cast<QWidget*>(search.NameEdit), static_cast<QWidget*>(search.DatePicker1),
          static_cast<QWidget*>(search.DateTollerance)}) {
        for (const TKey& key : keys) {
            const std::string where = QKeySequence(key.Key).toString().toStdString() + " in " +
                                      field->metaObject()->className();
            search.FoundList->ClearSelection();
            search.FoundList->FocusItem(RowOf(search.FoundList, "b2"), false);
            search.RefreshRequests();
            QApplication::setActiveWindow(&search);
            field->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), field) << where;
            // A field claims the keys it edits with (which ones depends on
            // the desktop's key scheme): those stay with it.
            QKeyEvent claim(QEvent::ShortcutOverride, key.Key.key(), key.Key.keyboardModifiers());
            claim.setAccepted(false);
            QCoreApplication::sendEvent(field, &claim);
            const bool edits = claim.isAccepted();

            const QStringList seen = PressAt(field, key.Key);
            const bool ran = std::any_of(key.Runs.begin(), key.Runs.end(),
                                         [&](const QString& e) { return seen.contains(e); });
            if (edits || key.Runs.isEmpty())
                EXPECT_TRUE(seen.isEmpty()) << where << " gave " << seen.join(' ').toStdString();
            else
                EXPECT_TRUE(ran) << where << " gave " << seen.join(' ').toStdString();
            EXPECT_EQ(search.FoundList->ItemCount(), hits) << where;
        }
    }
}

} // namespace
