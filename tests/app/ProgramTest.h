// The whole program, put together as main() does, driven through the event
// loop: a catalog open, every window's commands, menus and keys in place.
// Whatever a command shows is seen: the menu commands triggered, the windows
// opened (a modal one is cancelled at once unless the test takes it), the
// questions asked and the file dialogs.
#pragma once

#include "app/ProgramWindows.h"
#include "core/CatalogReader.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/CategoriesForm.h"
#include "mainwindow/ContextHelp.h"
#include "mainwindow/MainFormTestSupport.h"
#include "mainwindow/PropertiesForm.h"
#include "platform/gui/HelpWindow.h"
#include "results/SearchEngine.h"
#include "results/SearchForm.h"
#include "results/UserList.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>

// The row of the record named name in a record list, -1 when none.
inline int RowOf(TExtListView* view, const QString& name) {
    for (int row = 0; row < view->ItemCount(); ++row)
        if (GetListItemCaption(view, row) == name) return row;
    return -1;
}

// The program makes its windows once per process; those that outlive the
// main window go before it, in a test. (ctest runs each test in a process
// of its own, as the program runs.)
inline void FreeLongLivedWindows() {
    QuitHelp();
    FreeUserListForm();
    FreePropertiesForms();
    FreeCategoryForms();
    delete SearchForm;
    // The lists point into the catalogs: emptied before those are freed, as
    // the program does when it closes.
    SearchEngine().NormalList.Clear();
    SearchEngine().DuplicatesList.Clear();
}

// Where a key is pressed: the tree or the list focused, with a disk
// selected (the list's focused row a file) or a catalog selected (the list's
// focused row a disk).
enum TFocus { Tree, List, TreeOnCatalog, ListOfDisks };

class TProgramTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
        m_catalog = WriteSampleCatalog(m_dir.File(QStringLiteral("Sample.ctf")));
        m_form = std::make_unique<TMainForm>(QStringList{m_catalog});
        InstallProgramWindows(*m_form);
        SettingsStore().Edit().ShowTipsAtStartup = false;
        SettingsStore().Edit().FileDoubleClickAction = fdcProperties;
        m_form->show();
        m_form->AppIdle();
        QApplication::setActiveWindow(m_form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        ASSERT_EQ(m_form->Nodes.Count(), 1);
        m_disk = m_form->Nodes.Item(0)->Item(0);

        m_messages.Fallback = [this](const TMessageRequest& box) {
            m_seen << QStringLiteral("box:") + box.Caption;
            return (box.Buttons & mbCancel) ? int(mrCancel) : int(mrNo);
        };
        for (QAction* action : m_form->findChildren<QAction*>())
            QObject::connect(action, &QAction::triggered, m_form.get(), [this, action] {
                m_seen << QStringLiteral("action:") + action->objectName();
            });
        // Whatever a command opens modally is seen, and cancelled unless the
        // test takes it.
        m_dismiss.setInterval(5);
        QObject::connect(&m_dismiss, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == m_lastModal) return;
            m_lastModal = modal;
            m_seen << QStringLiteral("window:") + modal->metaObject()->className();
            if (OnModal) OnModal(modal);
            if (!modal->isVisible()) return;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        m_dismiss.start();
        m_form->installEventFilter(&m_closeCatcher);
    }
    void TearDown() override {
        m_dismiss.stop();
        m_form->removeEventFilter(&m_closeCatcher);
        m_form->hide();
        FreeLongLivedWindows();
        m_form.reset();
        TMainFormTest::TearDown();
        CatalogHooks() = TCatalogHooks{};
    }

    // The search window opened with Ctrl+F from the tree (or where focus
    // puts it), showing the results of a search by name for "b", the file
    // b2 among them.
    void SearchForB2(TFocus focus = Tree) {
        Prepare(focus);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(SearchForm && SearchForm->isVisible());
        SearchForm->ByNameCheck->setChecked(true);
        SearchForm->NameEdit->setText("b");
        SearchForm->BtnFindClick();
        SearchEngine().WaitForEnd();
        ASSERT_TRUE(WaitUntil([] { return RowOf(SearchForm->FoundList, "b2") >= 0; }, 5000));
    }

    // Results of a search for "b" with the file b2 in them, and b2 in the
    // user list.
    void MakeResultWindows() {
        ASSERT_NO_FATAL_FAILURE(SearchForB2());
        EnsureUserListForm();
        TItemHeader* b2 =
            GetListItemRecord(SearchForm->FoundList, RowOf(SearchForm->FoundList, "b2"));
        ASSERT_NE(b2, nullptr);
        AddRecordsToUserList({b2});
        ShowUserList();
        ASSERT_TRUE(UserListForm && UserListForm->isVisible());
    }

    // The list's view focused on the row of name, its window active.
    QWidget* FocusRow(TExtListView* list, const QString& name) {
        QApplication::setActiveWindow(list->window());
        list->ClearSelection();
        const int row = RowOf(list, name);
        list->FocusItem(row, false);
        list->SelectRange(row, row);
        return list->ActiveView();
    }

    // The state every press starts from: the disk (or its catalog) selected
    // and listed, the file readme.txt (or the disk) the list's focused row,
    // no other window open.
    void Prepare(TFocus focus) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != m_form.get() && top->isVisible() && !top->inherits("QMenu")) top->hide();
        const bool onCatalog = focus == TreeOnCatalog || focus == ListOfDisks;
        TTreeNode* node = onCatalog ? m_disk->Parent() : m_disk;
        m_form->DBTree->SetSelected(node);
        m_form->DBTreeChange(nullptr, node);
        SetCatalogModified(m_disk, true);
        const QString rowName =
            onCatalog ? QStringLiteral("Disk one") : QStringLiteral("readme.txt");
        int focused = -1;
        for (int row = 0; row < m_form->ListView->ItemCount(); ++row)
            if (GetListItemCaption(m_form->ListView, row) == rowName) focused = row;
        ASSERT_GE(focused, 0);
        m_form->ListView->ClearSelection();
        m_form->ListView->FocusItem(focused, false);
        QApplication::setActiveWindow(m_form.get());
        if (focus == Tree || focus == TreeOnCatalog)
            m_form->DBTree->setFocus();
        else
            m_form->ListView->ActiveView()->setFocus();
        QCoreApplication::processEvents();
        m_form->AppIdle();
        m_form->UpdateCommands(ucAll);
        m_seen.clear();
        m_lastModal = nullptr;
        m_messages.Clear();
        m_messages.CancelFile();
    }

    // Presses key where focus says and returns what it did.
    QStringList Press(QKeyCombination key, TFocus focus) {
        Prepare(focus);
        return PressAt(QApplication::focusWidget(), key);
    }

    // Presses key on target (in any window) and returns what it did.
    QStringList PressAt(QWidget* target, QKeyCombination key) {
        EXPECT_TRUE(target);
        m_seen.clear();
        m_lastModal = nullptr;
        const TTreeNode* selected = m_form->SelectedNode();
        const TTreeNode* listed = m_form->ListedNode;
        QSet<QWidget*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) shown.insert(top);
        auto* contextHelp = m_form->findChild<TContextHelp*>();

        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        // Commands run from the popups' and the views' timers come next.
        WaitUntil([] { return false; }, 30);

        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !shown.contains(top) && !top->inherits("QMenu"))
                m_seen << QStringLiteral("window:") + top->metaObject()->className();
        for (const TFileDialogRequest& dialog : m_messages.Dialogs())
            m_seen << (dialog.Kind == TFileDialogKind::Open ? QStringLiteral("file:open")
                                                            : QStringLiteral("file:save"));
        m_messages.Clear();
        if (m_form->SelectedNode() != selected)
            m_seen << QStringLiteral("select:") +
                          QString::fromStdString(m_form->SelectedNode()->Text());
        if (m_form->ListedNode != listed && m_form->ListedNode)
            m_seen << QStringLiteral("list:") + QString::fromStdString(m_form->ListedNode->Text());
        // A label being edited: its editor has the focus, inside the view.
        if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            editor &&
            (m_form->DBTree->isAncestorOf(editor) || m_form->ListView->isAncestorOf(editor))) {
            m_seen << QStringLiteral("edit");
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        if (contextHelp && contextHelp->WhatsThisMode()) {
            m_seen << QStringLiteral("whatsthis");
            contextHelp->EndWhatsThis(nullptr, false);
        }
        if (m_closeCatcher.Closes > 0) m_seen << QStringLiteral("close");
        m_closeCatcher.Closes = 0;
        return m_seen;
    }

    // Close requests are counted and refused, so that the window stays.
    class TCloseCatcher final : public QObject {
    public:
        int Closes = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::Close) return false;
            ++Closes;
            event->ignore();
            return true;
        }
    } m_closeCatcher;

    // A modal window as it opens, before it is cancelled.
    std::function<void(QWidget*)> OnModal;

    QString m_catalog;
    TTreeNode* m_disk = nullptr;
    QStringList m_seen;
    QTimer m_dismiss;
    QPointer<QWidget> m_lastModal;
};
