// The tool buttons of every window show the program's images: none shows
// a face of short words where a picture is meant.
#include "components/Toolbars.h"
#include "mainwindow/MainFormTestSupport.h"
#include "mainwindow/MainToolbar.h"
#include "results/CompareForm.h"
#include "results/PreviewForm.h"
#include "results/SearchEngine.h"
#include "results/SearchForm.h"
#include "results/UserList.h"
#include "results/UserListWiring.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace {

class ToolbarImagesTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
    }
    // Teardown runs roughly in reverse of setup. It deletes the search window first, then empties
    // both search engine lists, drops the form and restores the default user list hooks, and only
    // then lets the base fixture finish.
    void TearDown() override {
        delete SearchForm;
        SearchEngine().NormalList.Clear();
        SearchEngine().DuplicatesList.Clear();
        m_form.reset();
        UserListHooks() = TUserListHooks{};
        TMainFormTest::TearDown();
    }
};

// The buttons a toolbar holds, without the toolkit's overflow button.
QList<QAbstractButton*> ToolbarButtons(const QWidget* toolbar) {
    // Only direct children are taken, so buttons nested inside other toolbar widgets are not
    // counted. The toolbar's own extension button is then dropped by its object name.
    QList<QAbstractButton*> buttons;
    for (QToolButton* button :
         toolbar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->objectName() != QLatin1String("qt_toolbar_ext_button")) buttons << button;
    return buttons;
}

// A desktop icon theme in folder with an image for every name the main
// toolbar asks for, in use while this lives.
class TTestIconTheme {
public:
    // The current search paths and theme name are saved before anything changes, and the
    // destructor puts them back, so the test theme applies only while this object exists.
    explicit TTestIconTheme(const QString& folder)
        : m_paths(QIcon::themeSearchPaths()), m_name(QIcon::themeName()) {
        // The folder layout Test/16x16/actions must match the Directories entry written to
        // index.theme below, or the theme finds no images.
        const QString actions = folder + QStringLiteral("/Test/16x16/actions/");
        QDir().mkpath(actions);
        QFile index(folder + QStringLiteral("/Test/index.theme"));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Test\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nType=Fixed\n");
        index.close();
        // One 16 by 16 dark cyan picture is saved under every icon name the main toolbar items
        // give. Items whose IconName is null get no file.
        QPixmap image(16, 16);
        image.fill(Qt::darkCyan);
        for (const TMainToolbarItem& item : MainToolbarItems())
            if (item.IconName)
                image.save(actions + QString::fromLatin1(item.IconName) + QStringLiteral(".png"));
        // The search path goes in before the theme name, and the name "Test" matches the folder
        // made above.
        QIcon::setThemeSearchPaths({folder});
        QIcon::setThemeName(QStringLiteral("Test"));
    }
    ~TTestIconTheme() {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
    }

private:
    QStringList m_paths;
    QString m_name;
};

} // namespace

// For a theme icon, icon().name() is the theme name it was loaded from, so equal names mean both
// buttons draw the same desktop image.
TEST_F(ToolbarImagesTest, ButtonsOfAMainToolbarCommandShowItsDesktopImage) {
    // Where the desktop's theme has an image for a command, the other
    // windows' buttons for that command show it too, as the main toolbar.
    TTestIconTheme theme(m_dir.File(QStringLiteral("icons")));
    TMainForm& form = MakeForm();
    InstallSearchHooks();
    InstallSearchWindow(&form);
    ASSERT_TRUE(SearchForm);
    TSearchForm& search = *SearchForm;
    TCompareForm compare;
    auto inCompare = [&compare](const char* name) {
        return compare.CompareToolbar->findChild<QAbstractButton*>(QString::fromLatin1(name));
    };
    // Each entry holds the window label for failure messages, the button to check, and the object
    // name of the main toolbar button whose icon it must match.
    const std::tuple<const char*, QAbstractButton*, const char*> buttons[] = {
        {"search", search.ButtonLargeIcon, "ButtonLargeIcon"},
        {"search", search.ButtonList, "ButtonList"},
        {"search", search.ButtonSmallIcon, "ButtonSmallIcon"},
        {"search", search.ButtonDetails, "ButtonDetails"},
        {"search", search.BtnSetCat, "ButtonSetCat"},
        {"search", search.BtnProperties, "ButtonProperties"},
        {"comparison", compare.BtnSetCat, "ButtonSetCat"},
        {"comparison", inCompare("BtnLargeIcons"), "ButtonLargeIcon"},
        {"comparison", inCompare("BtnDetails"), "ButtonDetails"},
        {"comparison", inCompare("BtnProperties"), "ButtonProperties"},
    };
    for (const auto& [window, button, mainButton] : buttons) {
        ASSERT_TRUE(button) << window << " " << mainButton;
        const QString expected = MainToolbarButton(form, mainButton)->icon().name();
        // An empty name would mean the main toolbar button did not take the theme image, and the
        // comparison below would then pass without proving anything.
        EXPECT_FALSE(expected.isEmpty()) << mainButton; // the theme's image
        EXPECT_EQ(button->icon().name(), expected)
            << window << " " << button->objectName().toStdString();
    }
}

// The toolkit's complaints about images it cannot open, said while this
// lives.
class TImageWarnings {
public:
    // The handler that was installed before is kept and restored in the destructor. Messages are
    // only collected, never passed on to it.
    TImageWarnings() { m_previous = qInstallMessageHandler(&Handler); }
    ~TImageWarnings() { qInstallMessageHandler(m_previous); }
    // The list is a function-local static shared by every instance and by every test, so it
    // outlives any one TImageWarnings.
    static QStringList& Said() {
        static QStringList said;
        return said;
    }

private:
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Debug messages are ignored. Only other messages whose text contains ":/", the prefix of
        // resource paths, are kept.
        if (type != QtDebugMsg && text.contains(QStringLiteral(":/"))) Said() << text;
    }
    QtMessageHandler m_previous = nullptr;
};

TEST_F(ToolbarImagesTest, EveryToolButtonOfEveryWindowShowsAnImage) {
    TImageWarnings warnings;
    // The static list may still hold messages from an earlier test, so it is emptied once the
    // handler is in place.
    TImageWarnings::Said().clear();
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("sample.ctf"))});
    InstallSearchHooks();
    InstallSearchWindow(&form);
    ShowSearchWindow();
    ASSERT_TRUE(SearchForm);
    InstallUserList(form);
    TUserListForm* userList = EnsureUserListForm();
    ASSERT_TRUE(userList);
    TCompareForm compare;
    TPreviewForm preview;

    TSearchForm& search = *SearchForm;
    // The search window's buttons are named one by one instead of being gathered with
    // ToolbarButtons.
    const std::pair<const char*, QList<QAbstractButton*>> windows[] = {
        {"main window", ToolbarButtons(MainToolbar(form))},
        {"user list", ToolbarButtons(userList->UserListToolbar)},
        {"comparison", ToolbarButtons(compare.CompareToolbar)},
        {"print preview", ToolbarButtons(preview.findChild<QWidget*>("ToolPanel"))},
        {"search",
         {search.BtnTarget, search.BtnEditDesc, search.BtnProperties, search.BtnSetCat,
          search.BtnAddList, search.BtnDelete, search.BtnExplorer, search.BtnView, search.BtnLaunch,
          search.BtnExtract, search.BtnClear, search.BtnReport, search.BtnStayOnTop,
          search.BtnMaximize}},
    };
    for (const auto& [window, buttons] : windows) {
        // Requiring at least ten buttons keeps a window whose list came back empty from passing
        // the loop without a single check.
        EXPECT_GE(buttons.size(), 10) << window;
        for (QAbstractButton* button : buttons) {
            const std::string name = std::string(window) + " " +
                                     button->objectName().toStdString() + " \"" +
                                     button->text().toStdString() + "\"";
            // A resource that is not there gives an icon that draws nothing.
            EXPECT_FALSE(button->icon().pixmap(16, 16).isNull()) << name;
            EXPECT_FALSE(button->toolTip().isEmpty()) << name;
            // A tool button may show text beside its picture but not text alone. Any other kind of
            // button must have no text at all.
            if (auto* tool = qobject_cast<QToolButton*>(button))
                EXPECT_NE(tool->toolButtonStyle(), Qt::ToolButtonTextOnly) << name;
            else
                EXPECT_TRUE(button->text().isEmpty()) << name; // the picture alone
        }
    }
    // No window asks for an image of the program's that is not there.
    EXPECT_TRUE(TImageWarnings::Said().isEmpty())
        << TImageWarnings::Said().join(QLatin1Char('\n')).toStdString();
}
