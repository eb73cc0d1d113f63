// The texts the windows show: none sends a Linux user to the other
// platform's programs, and the misspellings of the old texts are gone.
#include "mainwindow/AboutForms.h"
#include "mainwindow/MainFormTestSupport.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/OptionsForm.h"
#include "mainwindow/WizardForm.h"
#include "results/CompareForm.h"
#include "results/SearchEngine.h"
#include "results/SearchForm.h"
#include "results/UserList.h"
#include "results/UserListWiring.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTextDocument>

namespace {

// Every text a window shows or hints: captions, items, tabs and hints.
QStringList TextsOf(const QWidget& window) {
    // The window's own caption goes in first, so a title is checked as well as the texts of its
    // children.
    QStringList texts{window.windowTitle()};
    // findChildren searches all descendants by default, so widgets inside group boxes, tab pages
    // and panels are reached too; a widget can match more than one of the casts below.
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        texts << w->toolTip();
        // QAbstractButton covers push buttons and check boxes alike, so one cast reads the
        // captions of both.
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
        if (auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
        if (auto* box = qobject_cast<const QGroupBox*>(w)) texts << box->title();
        if (auto* combo = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        if (auto* tabs = qobject_cast<const QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
    }
    // Actions are QObjects, not widgets, so the loop above misses them; this picks up the menu
    // entries parented under the window, along with their hint texts.
    for (const QAction* action : window.findChildren<QAction*>())
        texts << action->text() << action->toolTip() << action->statusTip();
    // Widgets without a tooltip and actions without a status tip add empty strings. Dropping them
    // lets the isEmpty assertion in ExpectLinuxTexts report a window that shows no text at all.
    texts.removeAll(QString());
    return texts;
}

// Checks case-insensitively. The spaces around entries such as " ot " and " tu run" keep them from
// matching inside longer words; window names the source in failure messages.
void ExpectLinuxTexts(const QStringList& texts, const char* window) {
    // The other platform's programs and folders, then misspellings.
    static const char* const wrong[] = {
        "Explorer",   "Windows 95",  "registry",     "Recycle",           "Sapce",
        "Properites", "importatant", " tu run",      "tollerance",        " ot ",
        "this items", "this files",  "this sources", "data it displayed",
    };
    // An empty list would pass the loop below without checking anything, so it fails first.
    ASSERT_FALSE(texts.isEmpty()) << window;
    for (const QString& text : texts)
        for (const char* word : wrong)
            EXPECT_FALSE(text.contains(QLatin1String(word), Qt::CaseInsensitive))
                << window << ": " << text.toStdString();
}

class WindowTextsTest : public TMainFormTest {
protected:
    // The revision marker is written after the base SetUp, so it goes into the state that SetUp
    // has built.
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
    }
    void TearDown() override {
        // SearchForm is a global that InstallSearchWindow creates. Deleting it here, and emptying
        // the engine's result lists, keeps the next test from finding a window or results left
        // over from this one.
        delete SearchForm;
        SearchEngine().NormalList.Clear();
        SearchEngine().DuplicatesList.Clear();
        TMainFormTest::TearDown();
        // The hooks are reset after the base TearDown, so they are still in place while the base
        // class tears down.
        CatalogHooks() = TCatalogHooks{};
    }
};

} // namespace

TEST_F(WindowTextsTest, NoTextNamesTheOtherPlatformsProgramsOrIsMisspelt) {
    TMainForm& main = MakeForm();
    InstallMainMenus(main);
    ExpectLinuxTexts(TextsOf(main), "main window");

    TOptionsForm options(SettingsStore(), &main);
    ExpectLinuxTexts(TextsOf(options), "settings");
    // The wizard is built twice, because its first page shows different text on a first run than
    // on a later one.
    for (bool firstRun : {true, false}) {
        TWizardForm wizard(SettingsStore(), &options, &main);
        wizard.FirstRun = firstRun;
        wizard.FormShow(); // the first page's text follows FirstRun
        ExpectLinuxTexts(TextsOf(wizard), "setup wizard");
    }

    QStringList manual;
    // entryList of the ":/help" resource directory yields every help page compiled into the
    // resources.
    for (const QString& page : QDir(QStringLiteral(":/help")).entryList()) {
        QFile file(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        QTextDocument document;
        // Loading the page as HTML and taking its plain text strips the tags and entities.
        // simplified() folds line breaks into single spaces, so a phrase wrapped across lines in
        // the HTML, such as "this" then "files", still matches "this files".
        document.setHtml(QString::fromUtf8(file.readAll()));
        manual << document.toPlainText().simplified();
    }
    ExpectLinuxTexts(manual, "manual");

    QStringList tips;
    // Tips are numbered from 1 to TipCount inclusive, not from 0.
    for (int tip = 1; tip <= TTipsDialog::TipCount; ++tip)
        tips << TTipsDialog::TipText(tip);
    ExpectLinuxTexts(tips, "tips");

    InstallUserList(main);
    ShowUserList();
    ASSERT_NE(UserListForm, nullptr);
    ExpectLinuxTexts(TextsOf(*UserListForm), "user list");

    // The search window with every page shown, and the questions its
    // checks ask about criteria left empty.
    InstallSearchHooks();
    InstallSearchWindow(&main);
    ShowSearchWindow();
    ASSERT_NE(SearchForm, nullptr);
    TSearchForm& search = *SearchForm;
    // Checking every box shows every criteria page and the settings and limit sections, so their
    // texts are gathered too.
    for (QCheckBox* box : {search.ByNameCheck, search.ByDescCheck, search.BySizeCheck,
                           search.ByDateCheck, search.ShowLimitCheck, search.ShowSettingsCheck})
        box->setChecked(true);
    ExpectLinuxTexts(TextsOf(search), "search window");
    // With every criterion checked but left empty, BtnFindClick asks about each one. Answering Yes
    // to all lets it go on to the next question, so every question is recorded.
    m_messages.Fallback = [](const TMessageRequest&) { return int(mrYes); };
    search.BtnFindClick();
    QStringList asked;
    for (const TMessageRequest& box : m_messages.Shown())
        asked << box.Caption << box.Text;
    // One question each for name, description, size and date; there may be more.
    EXPECT_GE(m_messages.Shown().size(), 4u); // name, description, size, date
    ExpectLinuxTexts(asked, "search window's questions");

    TCompareForm compare;
    ExpectLinuxTexts(TextsOf(compare), "comparison window");
    // Closing the main window last means the wizard's parents and the user list all stayed alive
    // while they were checked.
    main.close();
}
