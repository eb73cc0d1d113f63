// F1 and What's This in every window: in each dialog, F1 on a control opens
// that control's help, or its page's or dialog's, above the dialog, never
// the contents; What's This followed by a click on the control shows that
// help instead of doing what the control does; the same for a button of the
// floating toolbar.
#include "ProgramTest.h"

#include "components/MediaForm.h"
#include "components/SmallControls.h"
#include "components/Toolbars.h"
#include "mainwindow/AboutForms.h"
#include "mainwindow/CatManagerForm.h"
#include "mainwindow/CategoriesForm.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/OptionsForm.h"
#include "mainwindow/WizardForm.h"
#include "results/ColumnsSetup.h"
#include "results/CompareForm.h"
#include "results/PreviewForm.h"
#include "results/RepSettingsForm.h"
#include "results/ReportGenForm.h"
#include "scanner/AddDiskForm.h"
#include "scanner/BrowseFolderForm.h"
#include "scanner/CheckFilesForm.h"
#include "scanner/DescAssistForm.h"
#include "scanner/DiskSelectForm.h"
#include "scanner/ExportDescForm.h"
#include "scanner/ImportForm.h"
#include "scanner/SerialAskForm.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

namespace {

struct TDialogHelp {
    const char* Command; // the menu command that opens the dialog, or none
    const char* Dialog;
    std::function<QWidget*(QWidget* dialog)> Control;
    int Context;
    // Without a command: shows the dialog modally, as its caller does.
    std::function<void()> Open = nullptr;
};

// The help window shows the context's page.
bool HelpShows(int context) {
    return HelpWindow() && HelpWindow()->isVisible() &&
           HelpWindow()->CurrentPage() == HelpPageFor(context);
}

// The last button of the dialog that can be clicked: OK, Cancel or Close as
// a rule, which a click not taken by What's This would act on.
QWidget* LastButton(QWidget* dialog) {
    QWidget* last = nullptr;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled()) last = b;
    return last;
}

template <typename T> T* As(QWidget* d) {
    return static_cast<T*>(d);
}

TEST_F(TProgramTest, F1AndWhatsThisOnAControlOfEachDialogShowItsHelp) {
    // A second catalog: the categories can be copied from it, and the
    // catalog manager has two sides.
    TCatalogRecord* other = NewCatalogRecord();
    other->Node = m_form->Nodes.AddChild(nullptr, "Other", other);
    // Dialogs that their callers show in the middle of a command: shown here
    // as those callers show them.
    std::unique_ptr<QWidget> shown;
    const auto open = [&shown](QWidget* dialog) {
        return [&shown, dialog] {
            shown.reset(dialog);
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
        };
    };
    const std::vector<TDialogHelp> dialogs = {
        {"MenuAddDisk", "TAddDiskForm", [](QWidget* d) { return As<TAddDiskForm>(d)->AdvancedBtn; },
         10013},
        {"MenuCheckCat", "TCheckFilesForm",
         [](QWidget* d) { return As<TCheckFilesForm>(d)->BrowseBtn; }, 10405},
        {"MenuSettingsDesc", "TOptionsForm",
         [](QWidget* d) {
             auto* f = As<TOptionsForm>(d);
             f->DescList->addItem("*.NFO");
             f->DescList->addItem("*.TXT");
             f->DescList->setCurrentRow(1);
             f->SetupPages();
             return f->DescUpBtn;
         },
         10503},
        // A control of a settings page: that page's topic, and so for the
        // buttons below the pages.
        {"MenuSettingsDesc", "TOptionsForm",
         [](QWidget* d) { return As<TOptionsForm>(d)->DescAlwaysCheck; }, 11007},
        {"MenuSettingsDesc", "TOptionsForm",
         [](QWidget* d) {
             auto* f = As<TOptionsForm>(d);
             f->PageControl->setCurrentIndex(5); // "Archive Files"
             return f->InsideZipCheck;
         },
         11006},
        {"MenuSettingsDesc", "TOptionsForm",
         [](QWidget* d) { return As<TOptionsForm>(d)->CancelBtn; }, 11007},
        {"MenuCategories", "TCategoriesForm",
         [](QWidget* d) { return As<TCategoriesForm>(d)->CopyBtn; }, 10706},
        {"MenuCategories", "TCategoriesForm",
         [](QWidget* d) { return As<TCategoriesForm>(d)->CancelBtn; }, 11040},
        {"MenuProperties", "TPropertiesForm",
         [](QWidget* d) { return As<TPropertiesForm>(d)->CancelBtn; }, 5021},
        {"MenuReportGen", "TReportGenForm",
         [](QWidget* d) { return As<TReportGenForm>(d)->CloseButton; }, 5006},
        {"MenuCatManager", "TCatManagerForm",
         [](QWidget* d) { return As<TCatManagerForm>(d)->DoneBtn; }, 11030},
        {"MenuColumnsSetup", "TColumnsForm",
         [](QWidget* d) { return As<TColumnsForm>(d)->CancelButton; }, 11060},
        {nullptr, "TSetCatForm", LastButton, 5019, open(new TSetCatForm)},
        {"MenuNewCat", "TEditForm", LastButton, 11031},
        {nullptr, "TTipsDialog", LastButton, 11101, open(new TTipsDialog)},
        {nullptr, "TAboutDlg", LastButton, 11100, open(new TAboutDlg)},
        {nullptr, "TAdvDiskForm", LastButton, 11020, open(new TAdvDiskForm)},
        {nullptr, "TRenameForm", LastButton, 11040, open(new TRenameForm)},
        {nullptr, "TRepSettingsForm", LastButton, 11050, open(new TRepSettingsForm)},
        {nullptr, "TPreviewForm", LastButton, 11051, open(new TPreviewForm)},
        {nullptr, "TSerialAskForm", LastButton, 11080, open(new TSerialAskForm)},
        {nullptr, "TDiskSelectForm", LastButton, 11081, open(new TDiskSelectForm)},
        {nullptr, "TBrowseFolderForm", LastButton, 11082, open(new TBrowseFolderForm)},
        {nullptr, "TMediaForm", LastButton, 11090, open(new TMediaForm)},
        {nullptr, "TImportForm", LastButton, 11070, open(new TImportForm)},
        {nullptr, "TExportDescForm", LastButton, 11071, open(new TExportDescForm)},
        {nullptr, "TDescAssistForm", LastButton, 5020, open(new TDescAssistForm)},
        // Its Cancel asks first: the dismissal at the end answers Yes.
        {nullptr, "TWizardForm",
         [this](QWidget* d) {
             m_messages.Answer(mrYes);
             return LastButton(d);
         },
         11010, open(new TWizardForm(SettingsStore(), OptionsForm))},
    };
    for (const TDialogHelp& row : dialogs) {
        SCOPED_TRACE(row.Dialog);
        Prepare(Tree);
        bool seen = false;
        OnModal = [&](QWidget* modal) {
            if (QLatin1String(modal->metaObject()->className()) != QLatin1String(row.Dialog))
                return;
            seen = true;
            QWidget* control = row.Control(modal);
            ASSERT_TRUE(control && control->isEnabled() && control->isVisible());
            // Its own topic, never the contents.
            EXPECT_NE(HelpPageFor(row.Context), HelpPageFor(1));
            auto* button = qobject_cast<QAbstractButton*>(control);
            std::unique_ptr<QSignalSpy> clicks;
            if (button) clicks = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);

            // F1: the help shows above the dialog, usable while it waits.
            control->setFocus();
            QTest::keyClick(control, Qt::Key_F1);
            EXPECT_TRUE(HelpShows(row.Context)) << HelpWindow()->CurrentPage().toStdString();
            EXPECT_EQ(QApplication::activeModalWidget(), HelpWindow());
            if (HelpWindow()) HelpWindow()->close();
            EXPECT_EQ(QApplication::activeModalWidget(), modal);

            // What's This (Shift+F1), then a click on the control.
            QTest::keyClick(control, Qt::Key_F1, Qt::ShiftModifier);
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, 4));
            EXPECT_TRUE(HelpShows(row.Context));
            if (clicks) {
                EXPECT_EQ(clicks->count(), 0);
            }
            EXPECT_TRUE(modal->isVisible());
            EXPECT_FALSE(m_form->findChild<TContextHelp*>()->WhatsThisMode());
            if (HelpWindow()) HelpWindow()->close();
        };
        if (row.Command) {
            QAction* command = MainMenuAction(*m_form, row.Command);
            ASSERT_TRUE(command && command->isEnabled()) << row.Command;
            command->trigger();
        } else {
            row.Open();
        }
        EXPECT_TRUE(WaitUntil([&] { return seen && !QApplication::activeModalWidget(); }, 5000));
        OnModal = nullptr;
        shown.reset();
    }
    // Closed, the help window is an ordinary window again.
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->windowModality(), Qt::NonModal);
}

// F1 in Program Settings, opened at each page from the Settings menu: the
// shown page's section of the help, with the focus where the dialog puts it
// (OK) and on the tabs; then on the next page, chosen on the tabs.
TEST_F(TProgramTest, F1OnEachSettingsPageOpensThatPagesSection) {
    const std::pair<const char*, int> pages[] = {
        {"MenuSettingsInterface", 11001}, {"MenuSettings", 11002},
        {"MenuSettingsToolbar", 11003},   {"MenuSettingsFonts", 11004},
        {"MenuSettingsImage", 11005},     {"MenuSettingsExtract", 11006},
        {"MenuSettingsDesc", 11007},      {"MenuSettingsAutoload", 11008},
    };
    for (const auto& [command, context] : pages) {
        SCOPED_TRACE(command);
        Prepare(Tree);
        bool seen = false;
        OnModal = [&, context = context](QWidget* modal) {
            auto* options = qobject_cast<TOptionsForm*>(modal);
            if (!options) return;
            seen = true;
            const auto f1Shows = [](QWidget* at, int expected) {
                SCOPED_TRACE(at->objectName().toStdString());
                QTest::keyClick(at, Qt::Key_F1);
                ASSERT_TRUE(HelpWindow());
                EXPECT_TRUE(HelpShows(expected)) << HelpWindow()->CurrentPage().toStdString();
                HelpWindow()->close();
            };
            EXPECT_EQ(options->PageControl->currentIndex(), context - 11001);
            // The control a key pressed in the dialog goes to.
            ASSERT_TRUE(options->focusWidget());
            f1Shows(options->focusWidget(), context);
            QTabBar* tabs = options->PageControl->tabBar();
            tabs->setFocus();
            f1Shows(tabs, context);
            const int next = (context - 11001 + 1) % 8;
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(next).center());
            ASSERT_EQ(options->PageControl->currentIndex(), next);
            f1Shows(options->focusWidget(), 11001 + next);
        };
        QAction* action = MainMenuAction(*m_form, command);
        ASSERT_TRUE(action && action->isEnabled());
        action->trigger();
        EXPECT_TRUE(WaitUntil([&] { return seen && !QApplication::activeModalWidget(); }, 5000));
        OnModal = nullptr;
    }
}

// A section opened by F1 stands at the top of the help window, also the
// last sections of a page, which a page that ends below them could not
// bring up that far.
TEST_F(TProgramTest, HelpOpensASectionAtTheTopOfTheWindow) {
    for (int context : {11002, 11006, 11007, 11008}) {
        SCOPED_TRACE(context);
        ShowHelpContext(context);
        QTextBrowser* browser = HelpWindow()->Browser();
        ASSERT_TRUE(WaitUntil([&] { return browser->isVisible(); }, 5000));
        QApplication::processEvents();
        const QString anchor = HelpPageFor(context).section(u'#', 1);
        QTextDocument* doc = browser->document();
        qreal top = -1;
        for (QTextBlock b = doc->begin(); b.isValid() && top < 0; b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().anchorNames().contains(anchor)) {
                    top = doc->documentLayout()->blockBoundingRect(b).top();
                    break;
                }
        ASSERT_GE(top, 0) << anchor.toStdString();
        EXPECT_NEAR(top - browser->verticalScrollBar()->value(), 0, 12);
        HelpWindow()->close();
    }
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
