// Where the program's windows open the first time, without a place of their
// own: centred on the window they belong to, yet wholly on the screen.
#include "ProgramTest.h"

#include "mainwindow/ViewerForm.h"
#include "platform/gui/WindowPlaces.h"
#include "results/CompareForm.h"
#include "results/PreviewForm.h"

#include <QScreen>

#include <functional>
#include <memory>

namespace {

class FirstPlacesTest : public TProgramTest {};

// The main window in the screen's bottom-right corner: a window centred on
// it would reach past the screen's edges.
TEST_F(FirstPlacesTest, WindowsShownForTheFirstTimeLieWhollyOnTheScreen) {
    TWindowPlacer placer; // as the program installs it
    const QRect area = m_form->screen()->availableGeometry();
    m_form->resize(600, 400);
    const QSize outer = m_form->frameGeometry().size();
    m_form->move(area.right() + 1 - outer.width(), area.bottom() + 1 - outer.height());
    ASSERT_TRUE(area.contains(m_form->frameGeometry()));

    std::unique_ptr<TCompareForm> compare;
    std::unique_ptr<TViewerForm> viewer;
    std::unique_ptr<TPreviewForm> preview;
    const struct {
        const char* Name;
        std::function<QWidget*()> Show;
    } windows[] = {
        {"search",
         [] {
             ShowSearchWindow();
             return SearchForm;
         }},
        // The results' list makes it taller.
        {"search with results",
         [] {
             ShowSearchWindow();
             SearchForm->ByNameCheck->setChecked(true);
             SearchForm->NameEdit->setText("b");
             SearchForm->BtnFindClick();
             SearchEngine().WaitForEnd();
             WaitUntil([] { return SearchForm->FoundList->isVisible(); }, 5000);
             return SearchForm;
         }},
        {"user list",
         [] {
             ShowUserList();
             return UserListForm;
         }},
        {"comparison",
         [&] {
             compare = std::make_unique<TCompareForm>(m_form.get());
             compare->show();
             return compare.get();
         }},
        {"viewer",
         [&] {
             viewer = std::make_unique<TViewerForm>(QApplication::activeWindow());
             viewer->show();
             return viewer.get();
         }},
        {"help",
         [] {
             ShowHelpContext(1);
             return HelpWindow();
         }},
        {"report preview",
         [&] {
             preview = std::make_unique<TPreviewForm>();
             preview->show();
             return preview.get();
         }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.Name);
        QApplication::setActiveWindow(m_form.get());
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == m_form.get(); }, 5000));
        QWidget* window = w.Show();
        ASSERT_TRUE(window && window->isVisible());
        EXPECT_TRUE(WaitUntil([&] { return area.contains(window->frameGeometry()); }, 5000))
            << "at " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        // Shown again, the search window keeps its place: the next row adds
        // only the results.
        if (window != SearchForm) window->hide();
    }
}

} // namespace
