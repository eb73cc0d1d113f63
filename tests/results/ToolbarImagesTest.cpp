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

#include <QPushButton>
#include <QToolButton>

namespace {

class ToolbarImagesTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
    }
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
    QList<QAbstractButton*> buttons;
    for (QToolButton* button :
         toolbar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->objectName() != QLatin1String("qt_toolbar_ext_button")) buttons << button;
    return buttons;
}

} // namespace

TEST_F(ToolbarImagesTest, EveryToolButtonOfEveryWindowShowsAnImage) {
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
        EXPECT_GE(buttons.size(), 10) << window;
        for (QAbstractButton* button : buttons) {
            const std::string name = std::string(window) + " " +
                                     button->objectName().toStdString() + " \"" +
                                     button->text().toStdString() + "\"";
            // A resource that is not there gives an icon that draws nothing.
            EXPECT_FALSE(button->icon().pixmap(16, 16).isNull()) << name;
            EXPECT_FALSE(button->toolTip().isEmpty()) << name;
            if (auto* tool = qobject_cast<QToolButton*>(button))
                EXPECT_NE(tool->toolButtonStyle(), Qt::ToolButtonTextOnly) << name;
            else
                EXPECT_TRUE(button->text().isEmpty()) << name; // the picture alone
        }
    }
}
