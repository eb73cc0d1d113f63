// F1 and What's This in every window with help contexts: in each dialog that
// has them, F1 on a control opens that control's help above the dialog, and
// What's This followed by a click on the control shows the help instead of
// doing what the control does; the same for a button of the floating toolbar.
#include "ProgramTest.h"

#include "components/Toolbars.h"
#include "mainwindow/CategoriesForm.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/OptionsForm.h"
#include "results/CompareForm.h"
#include "scanner/AddDiskForm.h"
#include "scanner/CheckFilesForm.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

struct TDialogHelp {
    const char* Command; // the menu command that opens the dialog
    const char* Dialog;
    std::function<QAbstractButton*(QWidget* dialog)> Control;
    int Context;
};

// The help window shows the context's page.
bool HelpShows(int context) {
    return HelpWindow() && HelpWindow()->isVisible() &&
           HelpWindow()->CurrentPage() == HelpPageFor(context);
}

TEST_F(TProgramTest, F1AndWhatsThisOnAControlOfEachDialogShowItsHelp) {
    // A second catalog: the categories can be copied from it.
    TCatalogRecord* other = NewCatalogRecord();
    other->Node = m_form->Nodes.AddChild(nullptr, "Other", other);
    const std::vector<TDialogHelp> dialogs = {
        {"MenuAddDisk", "TAddDiskForm",
         [](QWidget* d) { return static_cast<TAddDiskForm*>(d)->AdvancedBtn; }, 10013},
        {"MenuCheckCat", "TCheckFilesForm",
         [](QWidget* d) { return static_cast<TCheckFilesForm*>(d)->BrowseBtn; }, 10405},
        {"MenuSettingsDesc", "TOptionsForm",
         [](QWidget* d) {
             auto* f = static_cast<TOptionsForm*>(d);
             f->DescList->addItem("*.NFO");
             f->DescList->addItem("*.TXT");
             f->DescList->setCurrentRow(1);
             f->SetupPages();
             return static_cast<QAbstractButton*>(f->DescUpBtn);
         },
         10503},
        {"MenuCategories", "TCategoriesForm",
         [](QWidget* d) { return static_cast<TCategoriesForm*>(d)->CopyBtn; }, 10706},
    };
    for (const TDialogHelp& row : dialogs) {
        Prepare(Tree);
        bool seen = false;
        OnModal = [&](QWidget* modal) {
            if (QLatin1String(modal->metaObject()->className()) != QLatin1String(row.Dialog))
                return;
            seen = true;
            QAbstractButton* control = row.Control(modal);
            ASSERT_TRUE(control && control->isEnabled()) << row.Dialog;
            QSignalSpy clicks(control, &QAbstractButton::clicked);

            // F1: the help shows above the dialog, usable while it waits.
            control->setFocus();
            QTest::keyClick(control, Qt::Key_F1);
            EXPECT_TRUE(HelpShows(row.Context)) << row.Dialog;
            EXPECT_EQ(QApplication::activeModalWidget(), HelpWindow()) << row.Dialog;
            if (HelpWindow()) HelpWindow()->close();
            EXPECT_EQ(QApplication::activeModalWidget(), modal) << row.Dialog;

            // What's This (Shift+F1), then a click on the control.
            QTest::keyClick(control, Qt::Key_F1, Qt::ShiftModifier);
            QTest::mouseClick(control, Qt::LeftButton);
            EXPECT_TRUE(HelpShows(row.Context)) << row.Dialog;
            EXPECT_EQ(clicks.count(), 0) << row.Dialog;
            EXPECT_FALSE(m_form->findChild<TContextHelp*>()->WhatsThisMode()) << row.Dialog;
            if (HelpWindow()) HelpWindow()->close();
        };
        QAction* command = MainMenuAction(*m_form, row.Command);
        ASSERT_TRUE(command && command->isEnabled()) << row.Command;
        command->trigger();
        EXPECT_TRUE(WaitUntil([&] { return seen && !QApplication::activeModalWidget(); }, 5000))
            << row.Dialog;
        OnModal = nullptr;
    }
    // Closed, the help window is an ordinary window again.
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->windowModality(), Qt::NonModal);
}

TEST_F(TProgramTest, F1InTheSearchUserListAndComparisonWindowsShowsTheirPages) {
    ASSERT_TRUE(SearchForm);
    ASSERT_TRUE(EnsureUserListForm());
    TCompareForm compare;
    const std::tuple<QWidget*, QWidget*, int> windows[] = {
        {SearchForm, SearchForm->ByNameCheck, 5010},
        {UserListForm, UserListForm->UserListView, 5012},
        {&compare, compare.CompareListView, 5029},
    };
    for (const auto& [window, control, context] : windows) {
        window->show();
        QApplication::setActiveWindow(window);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_F1);
        EXPECT_TRUE(HelpShows(context)) << window->objectName().toStdString();
        EXPECT_NE(HelpPageFor(context), HelpPageFor(1));
        if (HelpWindow()) HelpWindow()->close();
        window->hide();
    }
}

TEST_F(TProgramTest, WhatsThisOnAFloatingToolbarButtonShowsItsHelp) {
    Prepare(Tree);
    TToolbar97* bar = MainToolbar(*m_form);
    ASSERT_NE(bar, nullptr);
    bar->ToggleDocking();
    ASSERT_TRUE(bar->Floating());
    QToolButton* help = MainToolbarButton(*m_form, "ButtonHelp");
    QToolButton* newCatalog = MainToolbarButton(*m_form, "ButtonNew");
    ASSERT_TRUE(help && newCatalog);
    ASSERT_NE(newCatalog->window(), m_form.get());
    QSignalSpy clicks(newCatalog, &QAbstractButton::clicked);

    QTest::mouseClick(help, Qt::LeftButton);
    QTest::mouseClick(newCatalog, Qt::LeftButton);
    EXPECT_TRUE(HelpShows(5000));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(m_seen.contains("window:TEditForm"));

    // F1 on the floating toolbar's button: that button's help.
    HelpWindow()->close();
    QTest::keyClick(newCatalog, Qt::Key_F1);
    EXPECT_TRUE(HelpShows(5000));
    bar->ToggleDocking();
}

} // namespace
