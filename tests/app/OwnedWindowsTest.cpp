// A dialog opened from a window belongs to that window and stays above it,
// while the search window and the user list are the main window's equals:
// a click on the main window brings it in front of them, unless the user
// keeps one on top with its "Stay On Top" button.
#include "ProgramTest.h"

#include "results/ColumnsSetup.h"
#include "support/EventCounter.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWindow>

namespace {

// Whether the window manager keeps w above other, by what it is told of
// them (the offscreen platform stacks nothing itself): a window with the
// stays-on-top hint is above every window without it, and a transient
// window (a dialog or a tool window) is above the window it is transient
// for, or above all the program's windows when it names none. A window of
// the ordinary kind is transient for nobody, whatever Qt holds for it.
bool KeptAbove(const QWindow* w, const QWindow* other) {
    if (!w || !other || w == other) return false;
    if (w->flags().testFlag(Qt::WindowStaysOnTopHint) &&
        !other->flags().testFlag(Qt::WindowStaysOnTopHint))
        return true;
    const Qt::WindowType type = w->type();
    if (type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool) return false;
    const QWindow* parent = w->transientParent();
    return !parent || parent == other || KeptAbove(parent, other);
}

bool KeptAbove(const QWidget* w, const QWidget* other) {
    return KeptAbove(w->windowHandle(), other->windowHandle());
}

// Whether the window manager keeps the modal window modal above owner and
// brings owner up with it: a modal dialog transient for owner.
bool ModalFor(const QWidget* modal, const QWidget* owner) {
    return modal->isModal() && modal->windowHandle() && owner->windowHandle() &&
           modal->windowHandle()->transientParent() == owner->windowHandle() &&
           KeptAbove(modal, owner);
}

class OwnedWindowsTest : public TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        auto* catalog = static_cast<TCatalogRecord*>(m_disk->Parent()->Data);
        catalog->Categories.push_back({"Games", 1});
    }
};

TEST_F(OwnedWindowsTest, DialogsStayAboveTheWindowTheyWereOpenedFrom) {
    SearchForB2(List);
    if (HasFatalFailure()) return;

    // Each dialog as it shows, and the window it must stay above.
    QStringList seen;
    const QWidget* expectedOwner = nullptr;
    OnModal = [&](QWidget* modal) {
        seen << modal->metaObject()->className();
        EXPECT_TRUE(ModalFor(modal, expectedOwner))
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
    EXPECT_TRUE(WaitUntil([&] { return seen.contains("TSetCatForm"); }, 5000))
        << seen.join(' ').toStdString();
    // Closed, it leaves its window in front, not the main window.
    EXPECT_TRUE(WaitUntil([] { return QApplication::activeWindow() == SearchForm; }, 5000));

    // Column Setup from the user list, and its OK.
    AddRecordsToUserList({GetListItemRecord(SearchForm->FoundList, b2)});
    ShowUserList();
    ASSERT_TRUE(UserListForm && UserListForm->isVisible());
    QApplication::setActiveWindow(UserListForm);
    seen.clear();
    expectedOwner = UserListForm;
    QTimer::singleShot(0, UserListForm, [] { UserListForm->ColumnClick(-1); });
    EXPECT_TRUE(WaitUntil([&] { return seen.contains("TColumnsForm"); }, 5000))
        << seen.join(' ').toStdString();
    EXPECT_TRUE(UserListForm->isVisible());
    EXPECT_TRUE(WaitUntil([] { return QApplication::activeWindow() == UserListForm; }, 5000));
}

// The search window and the user list, each over the main window: Locate in
// Catalog (Ctrl+T) shows the record in the main window and brings that in
// front of them, so that the located row is seen; with "Stay On Top" down a
// window stays above the activated main window, with the button up again it
// does not; a dialog opened from the window is above it either way, and
// brings it up with itself.
TEST_F(OwnedWindowsTest, TheMainWindowComesInFrontOfTheResultWindowsUnlessTheyStayOnTop) {
    ASSERT_NO_FATAL_FAILURE(MakeResultWindows());
    struct TResultWindow {
        QWidget* Window;
        TExtListView* List;
        std::function<void()> Refresh;
    };
    const TResultWindow windows[] = {
        {SearchForm, SearchForm->FoundList, [] { SearchForm->RefreshRequests(); }},
        {UserListForm, UserListForm->UserListView, [] { UserListForm->UpdateButtons(true); }},
    };
    TMainForm* main = m_form.get();
    for (const TResultWindow& row : windows) {
        QWidget* window = row.Window;
        const std::string name = window->metaObject()->className();
        auto* onTop = window->findChild<QAbstractButton*>(QStringLiteral("BtnStayOnTop"));
        ASSERT_TRUE(onTop) << name;
        ASSERT_FALSE(onTop->isChecked()) << name;

        // Locate in Catalog: the record shown in the main window, which the
        // command activates.
        QWidget* view = FocusRow(row.List, "b2");
        row.Refresh();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == window; }, 5000))
            << name;
        TItemHeader* b2 = GetListItemRecord(row.List, -1);
        ASSERT_NE(b2, nullptr) << name;
        QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return GetListItemRecord(main->ListView, -1) == b2; }, 1000))
            << name << ": Ctrl+T did not locate b2 in the main list";
        EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == main; }, 1000))
            << name << ": Locate in Catalog left the main window behind";
        EXPECT_TRUE(window->isVisible()) << name;
        EXPECT_FALSE(KeptAbove(window, main)) << name << " still covers the activated main window";

        for (const bool down : {true, false}) {
            const std::string state =
                name + (down ? " with Stay On Top down" : " with it up again");
            // The button, pressed in the window, leaves it shown and active
            // where it stands: it is neither hidden nor made again.
            FocusRow(row.List, "b2");
            ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == window; }, 5000));
            QWindow* handle = window->windowHandle();
            TEventCounter hides(window, QEvent::Hide);
            onTop->click();
            WaitUntil([] { return false; }, 30);
            EXPECT_EQ(onTop->isChecked(), down) << state;
            EXPECT_TRUE(window->isVisible()) << state;
            EXPECT_EQ(hides.Count, 0) << state << ": hidden and shown again";
            EXPECT_EQ(window->windowHandle(), handle) << state << ": made again";
            EXPECT_EQ(QApplication::activeWindow(), window)
                << state << ": the button handed the activation away";
            EXPECT_EQ(KeptAbove(window, main), down) << state;
            QApplication::setActiveWindow(main);
            EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == main; }, 5000))
                << state;
            EXPECT_EQ(KeptAbove(window, main), down) << state << ", the main window activated";

            // Set Category from the window: the dialog is modal for it.
            m_seen.clear();
            m_lastModal = nullptr;
            bool modalFor = false;
            OnModal = [&](QWidget* modal) { modalFor = ModalFor(modal, window); };
            FocusRow(row.List, "b2");
            row.Refresh();
            auto* setCat = window->findChild<QAbstractButton*>(QStringLiteral("BtnSetCat"));
            ASSERT_TRUE(setCat && setCat->isEnabled()) << state;
            QTimer::singleShot(0, setCat, &QAbstractButton::click);
            EXPECT_TRUE(WaitUntil([&] { return m_seen.contains("window:TSetCatForm"); }, 5000))
                << state << " gave " << m_seen.join(' ').toStdString();
            EXPECT_TRUE(modalFor) << state << ": Set Category is not kept above its window";
            EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == window; }, 5000))
                << state << ": Set Category closed, its window is not in front";
            OnModal = nullptr;
        }
    }
}

} // namespace
