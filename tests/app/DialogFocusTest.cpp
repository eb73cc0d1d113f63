// Every dialog and window opened from the tree, the list, the search results
// or the user list gives the focus back to the control that had it when it
// closes: a key pressed next (Del) acts where the user was, never on a
// control that took the focus behind their back.
#include "ProgramTest.h"

#include "mainwindow/AboutForms.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMenu>

#include <algorithm>

namespace {

// How a verb is run: a key pressed on the focused control, a main-menu
// command, or a button of the window the focus is in.
struct TVerb {
    QKeyCombination Key;
    const char* Action = nullptr; // a main-menu command, when not a key
    const char* Button = nullptr; // a button of the focused control's window
    QString Opens;                // the window it must open
    bool ListOnly = false;        // a verb for files, not for the tree's disk
};

class DialogFocusTest : public TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        InstallAboutWindows(); // tips and about, as the program has them
        // A category, so that Set Category shows its dialog.
        auto* catalog = static_cast<TCatalogRecord*>(m_disk->Parent()->Data);
        catalog->Categories.push_back({"Games", 1});
        // Whatever opens modally is closed as a user does: Esc on its
        // focused control.
        OnModal = [](QWidget* modal) {
            QWidget* target = QApplication::focusWidget();
            if (!target || target->window() != modal) target = modal;
            QTest::keyClick(target, Qt::Key_Escape);
        };
    }

    // Runs verb with the focus on focused and closes what it opened (Esc in
    // a modal one, the window's close box otherwise); says what it saw.
    QStringList Run(const TVerb& verb, QWidget* focused) {
        QApplication::setActiveWindow(focused->window());
        focused->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), focused);
        QSet<QWidget*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) shown.insert(top);
        QStringList seen;
        if (verb.Action) {
            QAction* action = m_form->findChild<QAction*>(QString::fromLatin1(verb.Action));
            EXPECT_TRUE(action) << verb.Action;
            if (!action) return seen;
            // Its menu opens first, and sets the commands up as it does.
            for (QObject* menu : action->associatedObjects())
                if (auto* m = qobject_cast<QMenu*>(menu)) emit m->aboutToShow();
            m_seen.clear();
            m_lastModal = nullptr;
            // As a menu does it: from the event loop, once the menu is gone.
            QTimer::singleShot(0, action, &QAction::trigger);
            WaitUntil([] { return false; }, 30);
            seen = m_seen;
        } else if (verb.Button) {
            auto* button =
                focused->window()->findChild<QAbstractButton*>(QString::fromLatin1(verb.Button));
            EXPECT_TRUE(button && button->isEnabled()) << verb.Button;
            if (!button) return seen;
            m_seen.clear();
            m_lastModal = nullptr;
            // A click leaves the focus where it was (the buttons take none
            // from the list), as the mouse does.
            QTimer::singleShot(0, button, &QAbstractButton::click);
            WaitUntil([] { return false; }, 30);
            seen = m_seen;
        } else {
            seen = PressAt(focused, verb.Key);
        }
        // A window that is not modal stays: the user closes it.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !shown.contains(top) && !top->inherits("QMenu")) {
                seen << QStringLiteral("window:") + top->metaObject()->className();
                top->close();
            }
        WaitUntil([&] { return QApplication::focusWidget() == focused; }, 300);
        return seen;
    }
};

TEST_F(DialogFocusTest, EveryDialogAndWindowGivesTheFocusBackToTheControlThatHadIt) {
    const std::vector<TVerb> mainVerbs = {
        {Qt::CTRL | Qt::Key_E, nullptr, nullptr, "window:TDescAssistForm"},
        {Qt::CTRL | Qt::Key_P, nullptr, nullptr, "window:TPropertiesForm"},
        {Qt::ALT | Qt::Key_Return, nullptr, nullptr, "window:TPropertiesForm"},
        {Qt::CTRL | Qt::Key_N, nullptr, nullptr, "window:TEditForm"},
        {Qt::CTRL | Qt::Key_A, nullptr, nullptr, "window:TAddDiskForm"},
        {Qt::CTRL | Qt::Key_R, nullptr, nullptr, "window:TReportGenForm"},
        {Qt::CTRL | Qt::Key_F, nullptr, nullptr, "window:TSearchForm"},
        {Qt::CTRL | Qt::Key_U, nullptr, nullptr, "window:TUserListForm"},
        {Qt::Key_F1, nullptr, nullptr, "window:THelpWindow"},
        {{}, "MenuSetCat", nullptr, "window:TSetCatForm", true},
        {{}, "MenuCategories", nullptr, "window:TCategoriesForm"},
        {{}, "MenuColumnsSetup", nullptr, "window:TColumnsForm"},
        {{}, "MenuCatManager", nullptr, "window:TCatManagerForm"},
        {{}, "MenuCheckCat", nullptr, "window:TCheckFilesForm"},
        {{}, "MenuSettings", nullptr, "window:TOptionsForm"},
        {{}, "MenuAbout", nullptr, "window:TAboutDlg"},
        {{}, "MenuTips", nullptr, "window:TTipsDialog"},
    };
    for (const TFocus place : {Tree, List}) {
        for (const TVerb& verb : mainVerbs) {
            if (verb.ListOnly && place != List) continue;
            Prepare(place);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_TRUE(focused);
            const std::string what =
                (verb.Action ? std::string(verb.Action)
                             : QKeySequence(verb.Key).toString().toStdString()) +
                (place == Tree ? " in the tree" : " in the list");
            const QStringList seen = Run(verb, focused);
            EXPECT_TRUE(seen.contains(verb.Opens))
                << what << " gave " << seen.join(' ').toStdString();
            EXPECT_EQ(QApplication::focusWidget(), focused)
                << what << ": the focus is on "
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->metaObject()->className()
                        : "nothing");
        }
    }

    MakeResultWindows();
    const std::vector<TVerb> resultVerbs = {
        {Qt::CTRL | Qt::Key_E, nullptr, nullptr, "window:TDescAssistForm"},
        {Qt::CTRL | Qt::Key_P, nullptr, nullptr, "window:TPropertiesForm"},
        {Qt::CTRL | Qt::Key_R, nullptr, nullptr, "window:TReportGenForm"},
        {{}, nullptr, "BtnSetCat", "window:TSetCatForm"},
    };
    struct TWindow {
        TExtListView* List;
        std::function<void()> Refresh;
        const char* Name;
    };
    const TWindow windows[] = {
        {SearchForm->FoundList, [] { SearchForm->RefreshRequests(); }, "the search results"},
        {UserListForm->UserListView, [] { UserListForm->UpdateButtons(true); }, "the user list"},
    };
    for (const TWindow& window : windows) {
        for (const TVerb& verb : resultVerbs) {
            QWidget* focused = FocusRow(window.List, "b2");
            window.Refresh();
            const std::string what =
                (verb.Button ? std::string(verb.Button)
                             : QKeySequence(verb.Key).toString().toStdString()) +
                " in " + window.Name;
            const QStringList seen = Run(verb, focused);
            EXPECT_TRUE(seen.contains(verb.Opens))
                << what << " gave " << seen.join(' ').toStdString();
            EXPECT_EQ(QApplication::activeWindow(), focused->window()) << what;
            EXPECT_EQ(QApplication::focusWidget(), focused)
                << what << ": the focus is on "
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->metaObject()->className()
                        : "nothing");
        }
    }
}

// The walk that found it: Esc in the description assistant of a file, then
// Del, must not offer to remove the whole disk.
TEST_F(DialogFocusTest, DelAfterTheDescriptionAssistantActsOnTheFileRow) {
    Prepare(List);
    QWidget* list = QApplication::focusWidget();
    EXPECT_TRUE(PressAt(list, Qt::CTRL | Qt::Key_E).contains("window:TDescAssistForm"));
    WaitUntil([&] { return QApplication::focusWidget() == list; }, 300);
    const QStringList seen = PressAt(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_FALSE(seen.contains("box:Delete disk")) << seen.join(' ').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), list);
}

} // namespace
