// A window that belongs to the main window stays above it, and a dialog
// opened from a window belongs to that window: the window manager keeps a
// dialog or tool window above the window it is transient for, so none of
// them drops behind the main window when that one is clicked or activated.
#include "ProgramTest.h"

#include "results/ColumnsSetup.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

namespace {

// Whether the window manager keeps w above owner.
bool StaysAbove(const QWidget* w, const QWidget* owner) {
    const Qt::WindowType type = w->windowType();
    return w->windowHandle() && owner->windowHandle() &&
           w->windowHandle()->transientParent() == owner->windowHandle() &&
           (type == Qt::Dialog || type == Qt::Tool);
}

class OwnedWindowsTest : public TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        auto* catalog = static_cast<TCatalogRecord*>(m_disk->Parent()->Data);
        catalog->Categories.push_back({"Games", 1});
    }
};

TEST_F(OwnedWindowsTest, TheMainWindowsWindowsStayAboveItAndTheirDialogsAboveThem) {
    Prepare(List);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(SearchForm && SearchForm->isVisible());
    EXPECT_TRUE(StaysAbove(SearchForm, m_form.get()));
    SearchForm->ByNameCheck->setChecked(true);
    SearchForm->NameEdit->setText("b");
    SearchForm->BtnFindClick();
    SearchEngine().WaitForEnd();
    ASSERT_TRUE(WaitUntil([] { return RowOf(SearchForm->FoundList, "b2") >= 0; }, 5000));

    // Each dialog as it shows, and the window it must stay above.
    QStringList seen;
    const QWidget* expectedOwner = nullptr;
    OnModal = [&](QWidget* modal) {
        seen << modal->metaObject()->className();
        EXPECT_TRUE(StaysAbove(modal, expectedOwner))
            << modal->metaObject()->className() << " is not kept above "
            << expectedOwner->metaObject()->className();
        // OK, as the walk did.
        for (auto* button : modal->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("&OK") && button->isVisible()) {
                button->click();
                return;
            }
    };

    // Set Category from the search results.
    const int b2 = RowOf(SearchForm->FoundList, "b2");
    QApplication::setActiveWindow(SearchForm);
    SearchForm->FoundList->ClearSelection();
    SearchForm->FoundList->FocusItem(b2, false);
    SearchForm->FoundList->SelectRange(b2, b2);
    SearchForm->FoundList->ActiveView()->setFocus();
    SearchForm->RefreshRequests();
    expectedOwner = SearchForm;
    ASSERT_TRUE(SearchForm->BtnSetCat->isEnabled());
    QTest::mouseClick(SearchForm->BtnSetCat, Qt::LeftButton);
    WaitUntil([] { return false; }, 30);
    EXPECT_TRUE(seen.contains("TSetCatForm")) << seen.join(' ').toStdString();
    EXPECT_TRUE(StaysAbove(SearchForm, m_form.get()));

    // Column Setup from the user list, and its OK.
    AddRecordsToUserList({GetListItemRecord(SearchForm->FoundList, b2)});
    ShowUserList();
    ASSERT_TRUE(UserListForm && UserListForm->isVisible());
    EXPECT_TRUE(StaysAbove(UserListForm, m_form.get()));
    QApplication::setActiveWindow(UserListForm);
    seen.clear();
    expectedOwner = UserListForm;
    QTimer::singleShot(0, UserListForm, [] { UserListForm->ColumnClick(-1); });
    WaitUntil([] { return false; }, 30);
    EXPECT_TRUE(seen.contains("TColumnsForm")) << seen.join(' ').toStdString();
    EXPECT_TRUE(UserListForm->isVisible());
    EXPECT_TRUE(StaysAbove(UserListForm, m_form.get()));

    // Made again by a change of its flags (Stay On Top), it still belongs to
    // the main window.
    auto* onTop = UserListForm->findChild<QToolButton*>(QStringLiteral("BtnStayOnTop"));
    ASSERT_TRUE(onTop);
    onTop->click();
    ASSERT_TRUE(UserListForm->isVisible());
    EXPECT_TRUE(StaysAbove(UserListForm, m_form.get()));
    onTop->click();
}

} // namespace
