// While the print preview is up, it is the one window of the program that
// takes input: the report dialog has stepped aside for it, and the lists the
// report is made of cannot change under its pages (the preview paints a page
// again from the list's rows whenever it shows it). When the preview has
// gone, the report dialog is the modal window again; when that closes, the
// other windows work as before.
#include "ProgramTest.h"

#include "results/PreviewForm.h"
#include "results/ReportGenForm.h"
#include "results/ReportPrintSupport.h"
#include "support/FixedClock.h"
#include "support/RealWaitWindows.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

namespace {

class ReportPreviewTest : public TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        // The search results with b2, the user list holding b2 and two files
        // of the disk, b2 selected there; the disk listed in the main window
        // and opened in its tree.
        ASSERT_NO_FATAL_FAILURE(MakeResultWindows());
        std::vector<TItemHeader*> files;
        for (TItemHeader* item : m_form->ListItems)
            if (item && ItemKind(item->KindFlags) == ikFile) files.push_back(item);
        ASSERT_EQ(files.size(), 2u);
        AddRecordsToUserList(files);
        ASSERT_EQ(UserListForm->List.size(), 3u);
        TExtListView* userView = UserListForm->UserListView;
        const int b2 = RowOf(userView, "b2");
        ASSERT_GE(b2, 0);
        userView->FocusItem(b2, false);
        userView->SelectRange(b2, b2);
        UserListForm->UpdateButtons(true);
        ASSERT_TRUE(UserListForm->BtnDelete->isEnabled());
        m_form->DBTree->expand(m_form->TreeModel->IndexOf(m_disk));
        for (int i = 0; i < m_disk->Count(); ++i)
            if (m_disk->Item(i)->Text() == "Beta") m_beta = m_disk->Item(i);
        ASSERT_NE(m_beta, nullptr);
        ASSERT_EQ(m_form->ListedNode, m_disk);
        m_listed = m_form->ListItems;
        m_userList = UserListForm->List;
        // Remove is answered Yes; this test drives the modal windows itself.
        m_messages.Fallback = [](const TMessageRequest& box) {
            return box.Caption == QLatin1String("Delete items") ? int(mrYes) : int(mrNo);
        };
        m_dismiss.stop();
    }

    // The user tries the other windows, each clicked as the window system
    // delivers a click: another folder in the main window's tree, and
    // Remove in the user list.
    void TryTheOtherWindows() {
        QWidget* main = m_form.get();
        const QRect beta = m_form->DBTree->visualRect(m_form->TreeModel->IndexOf(m_beta));
        ASSERT_TRUE(beta.isValid());
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {},
                          m_form->DBTree->viewport()->mapTo(main, beta.center()));
        QToolButton* remove = UserListForm->BtnDelete;
        QTest::mouseClick(UserListForm->windowHandle(), Qt::LeftButton, {},
                          remove->mapTo(UserListForm, remove->rect().center()));
        // What a click starts from a timer comes next.
        WaitUntil([] { return false; }, 30);
    }
    void ExpectListsAsTheyWere() {
        EXPECT_EQ(m_form->ListedNode, m_disk);
        EXPECT_EQ(m_form->ListItems, m_listed);
        EXPECT_EQ(UserListForm->List, m_userList);
    }

    // The preview has gone; the report dialog is back, the one window that
    // takes input.
    void ExpectTheDialogModalAgain(const TReportGenForm& dialog) {
        EXPECT_EQ(PreviewForm, nullptr);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        TryTheOtherWindows();
        ExpectListsAsTheyWere();
    }

    // Opens the report dialog with open, runs inDialog in it once it is the
    // modal window, and closes it after unless inDialog closed it.
    void InReportDialog(const std::function<void()>& open,
                        const std::function<void(TReportGenForm&)>& inDialog) {
        bool ran = false;
        QTimer wait;
        QObject::connect(&wait, &QTimer::timeout, [&] {
            TReportGenForm* dialog = ReportGenForm;
            if (!dialog || QApplication::activeModalWidget() != dialog) return;
            wait.stop();
            bool closed = false;
            QObject::connect(dialog, &QDialog::finished, [&closed] { closed = true; });
            inDialog(*dialog);
            ran = true;
            if (ReportGenForm == dialog && !closed) dialog->reject();
        });
        wait.start(5);
        open();
        EXPECT_TRUE(ran);
    }
    void ReportFromMainWindow() {
        QApplication::setActiveWindow(m_form.get());
        m_form->findChild<QAction*>(QStringLiteral("MenuReportGen"))->trigger();
    }

    // How the user closes a window: Esc, its Close button, or the window
    // manager's close (the title bar's close box, Alt+F4). Each arrives as
    // the window system delivers it, to the window as a whole.
    enum class TCloser { Esc, CloseButton, WindowClose };
    static void CloseBy(TCloser how, QWidget* window, QAbstractButton* closeButton) {
        ASSERT_TRUE(window && window->isVisible());
        switch (how) {
        case TCloser::Esc:
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            break;
        case TCloser::CloseButton:
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                              closeButton->mapTo(window, closeButton->rect().center()));
            break;
        case TCloser::WindowClose:
            window->windowHandle()->close();
            break;
        }
    }
    static void ClickButton(QAbstractButton* button) {
        QWidget* window = button->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(window, button->rect().center()));
    }

    // Nothing of the report is left and the windows take the mouse again:
    // no modal window, no mouse grab, every window enabled, and a click on
    // a folder in the main window's tree lists that folder.
    void ExpectTheWindowsTakeClicks() {
        EXPECT_EQ(ReportGenForm, nullptr);
        EXPECT_EQ(PreviewForm, nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_TRUE(top->isEnabled()) << top->objectName().toStdString();
        QWidget* main = m_form.get();
        for (TTreeNode* node : {m_beta, m_disk}) {
            const QRect row = m_form->DBTree->visualRect(m_form->TreeModel->IndexOf(node));
            ASSERT_TRUE(row.isValid());
            QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {},
                              m_form->DBTree->viewport()->mapTo(main, row.center()));
            EXPECT_TRUE(WaitUntil([&] { return m_form->ListedNode == node; }, 2000))
                << node->Text();
        }
    }

    const TFixedClock m_clock{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))};
    TTreeNode* m_beta = nullptr;
    std::vector<TItemHeader*> m_listed, m_userList;
};

} // namespace

// The preview of the main list and of the user list: a click on another
// folder in the main window or Remove in the user list does nothing, so the
// pages shown are still the printed pages; closed, the preview leaves the
// report dialog modal, and once that has closed the clicks work again.
TEST_F(ReportPreviewTest, ThePreviewIsTheOneWindowThatTakesInput) {
    struct Case {
        const char* name;
        std::function<void()> open;
        int source;
    };
    const Case cases[] = {
        {"main list", [this] { ReportFromMainWindow(); }, rsCatalog},
        {"user list", [] { QTest::mouseClick(UserListForm->BtnReport, Qt::LeftButton); }, rsUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InReportDialog(c.open, [&](TReportGenForm& dialog) {
            EXPECT_EQ(dialog.CurrentSource, c.source);
            const std::vector<QImage> printed = PrintedPages(dialog.MakeJob());
            ASSERT_FALSE(printed.empty());
            bool looked = false;
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                if (!PreviewForm || !PreviewForm->isVisible() || QRForm->Busy()) return;
                user.stop();
                EXPECT_EQ(QApplication::activeModalWidget(), PreviewForm);
                TryTheOtherWindows();
                ExpectListsAsTheyWere();
                const TQRPreview& shown = *PreviewForm->QRPreview;
                EXPECT_EQ(size_t(shown.PageCount()), printed.size());
                for (int page = 1; page <= shown.PageCount() && page <= int(printed.size()); ++page)
                    EXPECT_TRUE(PreviewPage(shown, page, printed[0].size(), 1) ==
                                printed[size_t(page - 1)])
                        << page;
                looked = true;
                QTest::keyClick(PreviewForm, Qt::Key_Escape);
            });
            user.start(5);
            dialog.PreviewButton->click();
            EXPECT_TRUE(looked);
            ExpectTheDialogModalAgain(dialog);
        });
        EXPECT_EQ(ReportGenForm, nullptr);
    }

    TryTheOtherWindows();
    EXPECT_EQ(m_form->ListedNode, m_beta);
    EXPECT_EQ(UserListForm->List.size(), 2u);
}

// With the progress windows as the program has them: while the first page
// shows and the writer goes on, while a preview closed before the last page
// waits for the writer to stop (the report dialog back and modal), and after
// a second Print Preview has brought that preview to the front again, the
// other windows take no input; the preview closed, the dialog is modal.
TEST_F(ReportPreviewTest, NoOtherWindowTakesInputWhileThePagesAreMadeOrTheCloseWaits) {
    const TRealWaitWindows waitWindows;
    const auto inDialog = [&](TReportGenForm& dialog) {
        bool producing = false, closing = false, inFront = false;
        const QMetaObject::Connection pages =
            QObject::connect(QRForm->QuickReport, &TQuickRep::PageFinished, [&](int page) {
                if (page != 1 || !PreviewForm) return;
                producing = PreviewForm->isVisible() && QRForm->Busy() &&
                            QApplication::activeModalWidget() == PreviewForm;
                TryTheOtherWindows();
                ExpectListsAsTheyWere();

                PreviewForm->BtnClose->click();
                closing = dialog.isVisible() && !PreviewForm->isVisible() && QRForm->Busy() &&
                          QApplication::activeModalWidget() == &dialog;
                TryTheOtherWindows();
                ExpectListsAsTheyWere();

                dialog.PreviewButton->click();
                inFront = PreviewForm && PreviewForm->isVisible() && PreviewForm->isMaximized() &&
                          QApplication::activeModalWidget() == PreviewForm;
                TryTheOtherWindows();
                ExpectListsAsTheyWere();
            });
        // Esc, once the writer has stopped.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!PreviewForm || !PreviewForm->isVisible() || QRForm->Busy()) return;
            user.stop();
            QTest::keyClick(PreviewForm, Qt::Key_Escape);
        });
        user.start(5);
        dialog.PreviewButton->click();
        QObject::disconnect(pages);
        EXPECT_TRUE(producing);
        EXPECT_TRUE(closing);
        EXPECT_TRUE(inFront);
        ExpectTheDialogModalAgain(dialog);
    };
    InReportDialog([this] { ReportFromMainWindow(); }, inDialog);
}

// The preview closed and, at once, the report dialog too, the way quick
// hands do it: two Esc presses in a row, or the Close buttons, or the
// window manager's close, while the pages are still being made (then the
// dialog is back before the preview has gone, which waits for the writer to
// stop), after they are all made, and after a second Print Preview brought
// the closing preview back. Once both have gone, the main window takes
// clicks again.
TEST_F(ReportPreviewTest, ThePreviewAndTheDialogClosedAtOnceLeaveTheWindowsTakingClicks) {
    struct Case {
        const char* name;
        TCloser preview, dialog;
        bool whileMaking, secondPreview;
    };
    const Case cases[] = {
        {"Esc Esc while making", TCloser::Esc, TCloser::Esc, true, false},
        {"Esc Esc when made", TCloser::Esc, TCloser::Esc, false, false},
        {"buttons while making", TCloser::CloseButton, TCloser::CloseButton, true, false},
        {"buttons when made", TCloser::CloseButton, TCloser::CloseButton, false, false},
        {"window close while making", TCloser::WindowClose, TCloser::WindowClose, true, false},
        {"window close when made", TCloser::WindowClose, TCloser::WindowClose, false, false},
        {"Esc then Close while making", TCloser::Esc, TCloser::CloseButton, true, false},
        {"Close then Esc while making", TCloser::CloseButton, TCloser::Esc, true, false},
        {"Esc then window close while making", TCloser::Esc, TCloser::WindowClose, true, false},
        {"second preview, Esc Esc", TCloser::Esc, TCloser::Esc, true, true},
        {"second preview, buttons", TCloser::CloseButton, TCloser::CloseButton, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inDialog = [&](TReportGenForm& dialog) {
            bool closed = false;
            auto closePreview = [&] {
                CloseBy(c.preview, PreviewForm, PreviewForm->BtnClose);
                if (c.secondPreview) {
                    ClickButton(dialog.PreviewButton);
                    ASSERT_TRUE(PreviewForm && PreviewForm->isVisible());
                    CloseBy(c.preview, PreviewForm, PreviewForm->BtnClose);
                }
            };
            // While the first page is out and the writer goes on, both in a
            // row, without waiting for the preview to go.
            const QMetaObject::Connection pages =
                QObject::connect(QRForm->QuickReport, &TQuickRep::PageFinished, [&](int page) {
                    if (!c.whileMaking || page != 1 || closed || !PreviewForm) return;
                    closed = true;
                    ASSERT_TRUE(QRForm->Busy());
                    closePreview();
                    CloseBy(c.dialog, &dialog, dialog.CloseButton);
                });
            // Once the writer has stopped: the dialog is closed as soon as
            // it is back.
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                if (c.whileMaking || closed || !PreviewForm || !PreviewForm->isVisible() ||
                    QRForm->Busy())
                    return;
                closed = true;
                user.stop();
                closePreview();
            });
            user.start(5);
            dialog.PreviewButton->click();
            QObject::disconnect(pages);
            EXPECT_TRUE(closed);
            if (!c.whileMaking) CloseBy(c.dialog, &dialog, dialog.CloseButton);
        };
        InReportDialog([this] { ReportFromMainWindow(); }, inDialog);
        ExpectTheWindowsTakeClicks();
    }
}

// Moved by the user, the report dialog stands where it was left each time
// it comes back from a preview, also when it comes back while the preview
// of a closing report waits for the writer to stop.
TEST_F(ReportPreviewTest, TheDialogComesBackWhereItStood) {
    const auto inDialog = [&](TReportGenForm& dialog) {
        // The window manager moves it, as a drag on its title bar does.
        const QRect place = dialog.geometry().translated(0, 23);
        dialog.windowHandle()->setPosition(place.topLeft());
        ASSERT_TRUE(WaitUntil([&] { return dialog.geometry() == place; }, 2000));
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                if (!PreviewForm || !PreviewForm->isVisible() || QRForm->Busy()) return;
                user.stop();
                QTest::keyClick(PreviewForm->windowHandle(), Qt::Key_Escape);
            });
            user.start(5);
            dialog.PreviewButton->click();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.geometry(), place);
        }
        QRect whileStopping;
        const QMetaObject::Connection pages =
            QObject::connect(QRForm->QuickReport, &TQuickRep::PageFinished, [&](int page) {
                if (page != 1 || !PreviewForm || !PreviewForm->isVisible()) return;
                QTest::keyClick(PreviewForm->windowHandle(), Qt::Key_Escape);
                if (dialog.isVisible()) whileStopping = dialog.geometry();
            });
        dialog.PreviewButton->click();
        QObject::disconnect(pages);
        EXPECT_EQ(whileStopping, place);
        EXPECT_EQ(dialog.geometry(), place);
    };
    InReportDialog([this] { ReportFromMainWindow(); }, inDialog);
}
