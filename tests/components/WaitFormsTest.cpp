#include "components/WaitForms.h"
#include "components/DiskAnimation.h"

#include "platform/gui/WidgetMessages.h"
#include "support/DeliverKey.h"
#include "support/EventCounter.h"
#include "support/OtherProgram.h"
#include "support/ScriptedMessages.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

class WaitForms : public ::testing::Test {
protected:
    void SetUp() override {
        InstallWaitWindows();
        main.setGeometry(100, 100, 800, 600);
        main.show();
        SetWaitMainWindow(&main);
    }
    void TearDown() override {
        CloseWaitWindow();
        WaitUI().CloseWaitUpdate();
        SetWaitMainWindow(nullptr);
        SetBusyStateHook({});
        SetWaitUI(nullptr);
    }
    QMainWindow main;
};

int CenterY(const QWidget* w) {
    return w->geometry().center().y();
}

// Does to the next message box, once it is shown, what answer does.
void OnNextBox(std::function<void(QMessageBox*)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QMessageBox* box = nullptr;
        const bool shown = WaitUntil(
            [&] {
                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box && box->isVisible();
            },
            10000);
        if (shown) answer(box);
    });
}

} // namespace

TEST_F(WaitForms, LayoutFollowsBarAndButton) {
    ShowWaitWindow("Working, please wait...", false, false);
    ASSERT_NE(WaitForm, nullptr);
    TWaitForm* first = WaitForm;
    EXPECT_TRUE(WaitForm->isVisible());
    EXPECT_FALSE(WaitForm->ProgressBar->isVisibleTo(WaitForm));
    EXPECT_FALSE(WaitForm->CancelBtn->isVisibleTo(WaitForm));
    // Short window, label centred in it, frame keeps its margins.
    const int shortHeight = TWaitForm::kFullHeight - TWaitForm::kButtonHeight - 4;
    EXPECT_EQ(WaitForm->height(), shortHeight);
    EXPECT_NEAR(CenterY(WaitForm->WaitLabel), shortHeight / 2, 1);
    EXPECT_EQ(WaitForm->FramePanel->geometry(),
              QRect(4, 4, TWaitForm::kWidth - 8, shortHeight - 8));
    // Shown centred on the main window (the frame's title bar may be
    // unknown at the time the window is placed).
    EXPECT_NEAR(WaitForm->geometry().center().x(), main.geometry().center().x(), 2);
    EXPECT_NEAR(WaitForm->geometry().center().y(), main.geometry().center().y(), 20);

    // The second call reuses the window and only changes text and layout.
    ShowWaitWindow("Saving catalog, please wait...", true, true);
    EXPECT_EQ(WaitForm, first);
    EXPECT_EQ(WaitForm->WaitLabel->text(), "Saving catalog, please wait...");
    EXPECT_EQ(WaitForm->height(), TWaitForm::kFullHeight);
    EXPECT_TRUE(WaitForm->ProgressBar->isVisibleTo(WaitForm));
    EXPECT_TRUE(WaitForm->CancelBtn->isVisibleTo(WaitForm));
    // With the bar the label sits centred above it.
    EXPECT_LT(WaitForm->WaitLabel->geometry().bottom(), TWaitForm::kBarTop);
    EXPECT_NEAR(CenterY(WaitForm->WaitLabel), (TWaitForm::kBarTop - 5) / 2 + 5, 1);

    // Cancel only: centred above the button.
    ShowWaitWindow("Cancel only", false, true);
    EXPECT_NEAR(CenterY(WaitForm->WaitLabel), (TWaitForm::kButtonTop - 5) / 2 + 5, 1);
}

TEST_F(WaitForms, ProgressNeverDividesByZero) {
    ShowWaitWindow("Loading", true, false);
    WaitUI().SetWaitProgressMax(200);
    WaitUI().AdvanceWaitProgress(50);
    WaitUI().AdvanceWaitProgress(50);
    EXPECT_EQ(WaitForm->ProgressBar->value(), 50);
    WaitUI().AdvanceWaitProgress(500);
    EXPECT_EQ(WaitForm->ProgressBar->value(), 100);

    ShowWaitWindow("Again", true, false); // the bar starts at 0 again
    EXPECT_EQ(WaitForm->ProgressBar->value(), 0);
    WaitUI().SetWaitProgressMax(0);
    WaitUI().AdvanceWaitProgress(10);
    EXPECT_EQ(WaitForm->ProgressBar->value(), 0);
    WaitUI().SetWaitProgressMax(-5);
    WaitUI().AdvanceWaitProgress(10);
    EXPECT_EQ(WaitForm->ProgressBar->value(), 0);
}

TEST_F(WaitForms, OtherWindowsAreDisabledWhileShown) {
    QWidget other;
    other.show();
    QWidget alreadyDisabled;
    alreadyDisabled.setEnabled(false);
    alreadyDisabled.show();

    ShowWaitWindow("Busy", false, false);
    EXPECT_FALSE(main.isEnabled());
    EXPECT_FALSE(other.isEnabled());
    EXPECT_TRUE(WaitForm->isEnabled());

    // Hidden before a message box: the program answers again; shown again,
    // the window stays where it was and disables the others once more.
    WaitForm->move(5, 7);
    WaitUI().HideWaitByProgram();
    EXPECT_FALSE(WaitForm->isVisible());
    EXPECT_TRUE(main.isEnabled());
    WaitForm->show();
    EXPECT_EQ(WaitForm->pos(), QPoint(5, 7));
    EXPECT_FALSE(main.isEnabled());

    CloseWaitWindow();
    EXPECT_EQ(WaitForm, nullptr);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(other.isEnabled());
    // A window that was disabled before stays disabled.
    EXPECT_FALSE(alreadyDisabled.isEnabled());
}

TEST_F(WaitForms, AnExceptionLeavesNoWindowDisabled) {
    try {
        TWaitWindowGuard guard("Saving catalog, please wait...", true, false);
        EXPECT_FALSE(main.isEnabled());
        throw std::runtime_error("write failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(WaitForm, nullptr);
    EXPECT_TRUE(main.isEnabled());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_TRUE(w->isEnabled() || !w->isVisible()) << w->objectName().toStdString();

    // Destroying the window by any other way enables the windows too.
    ShowWaitWindow("Busy", false, false);
    delete WaitForm;
    EXPECT_EQ(WaitForm, nullptr);
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(WaitForms, CancelSetsCancelledAndCallsOnCancel) {
    ShowWaitWindow("Searching...", true, true);
    int called = 0;
    WaitForm->OnCancel = [&] { ++called; };
    EXPECT_FALSE(WaitUI().WaitCancelled());
    WaitForm->CancelBtn->click();
    EXPECT_TRUE(WaitForm->Cancelled);
    EXPECT_TRUE(WaitUI().WaitCancelled());
    EXPECT_EQ(WaitForm->WaitLabel->text(), "Canceled...");
    EXPECT_EQ(called, 1);

    // The callback may close the window it is called from.
    WaitForm->OnCancel = [] { CloseWaitWindow(); };
    QPointer<TWaitForm> closing = WaitForm;
    WaitForm->CancelBtn->click();
    EXPECT_EQ(WaitForm, nullptr);
    EXPECT_TRUE(main.isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());

    ShowWaitWindow("Searching...", true, true);
    WaitForm->CancelBtn->click();
    // A new showing starts uncancelled and without the old callback.
    ShowWaitWindow("Next", false, true);
    EXPECT_FALSE(WaitUI().WaitCancelled());
    EXPECT_FALSE(WaitForm->OnCancel);
    // The window system cannot close it; only the program does.
    WaitForm->close();
    ASSERT_NE(WaitForm, nullptr);
    EXPECT_TRUE(WaitForm->isVisible());
    // Hidden in any way, it keeps nothing disabled.
    EXPECT_FALSE(main.isEnabled());
    WaitForm->hide();
    EXPECT_TRUE(main.isEnabled());
}

// Work started from a modal dialog (the report dialog's export and print)
// shows the wait window over that dialog: its Cancel takes a real click,
// which a window the dialog blocks would never get.
TEST_F(WaitForms, CancelWorksOverAModalDialog) {
    QDialog dialog(&main);
    bool cancelled = false;
    QTimer::singleShot(0, &dialog, [&] {
        ShowWaitWindow("Exporting...", true, true);
        // Through the window, as the window system delivers a click.
        const QPushButton* cancel = WaitForm->CancelBtn;
        QTest::mouseClick(WaitForm->windowHandle(), Qt::LeftButton, {},
                          cancel->mapTo(WaitForm, cancel->rect().center()));
        cancelled = WaitUI().WaitCancelled();
        CloseWaitWindow();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(dialog.isEnabled());
}

TEST_F(WaitForms, ScanWindowAsksBeforeCancelling) {
    TScriptedMessages messages;
    WaitUI().ShowWaitUpdate();
    ASSERT_NE(WaitUpdateForm, nullptr);
    EXPECT_EQ(WaitUpdateForm->TopLabel->text(), "Scanning disk, please wait...");
    EXPECT_EQ(WaitUpdateForm->BottomLabel->text(), "Reading folder:");
    EXPECT_TRUE(WaitUpdateForm->Animation->Active());
    EXPECT_FALSE(main.isEnabled());

    WaitUI().SetScanDirText("/media/disk/folder");
    WaitUI().SetScanDescFoundText("Descriptions found: 3");
    EXPECT_EQ(WaitUpdateForm->DirLabel->text(), "/media/disk/folder");
    EXPECT_EQ(WaitUpdateForm->DescFoundLabel->text(), "Descriptions found: 3");

    WaitUI().SetScanProgressTotal(0);
    WaitUI().AdvanceScanProgress(3);
    EXPECT_EQ(WaitUpdateForm->ProgressBar->value(), 0);
    WaitUI().SetScanProgressTotal(3);
    EXPECT_EQ(WaitUpdateForm->ProgressBar->value(), 0);
    WaitUI().AdvanceScanProgress(-2); // 1 of 3
    EXPECT_EQ(WaitUpdateForm->ProgressBar->value(), 33);
    WaitUI().SetScanProgressPosition(100);
    EXPECT_EQ(WaitUpdateForm->ProgressBar->value(), 100);

    int told = 0;
    WaitUpdateForm->OnScanCancel = [&] { ++told; };
    // A close request asks the same question.
    messages.Answer(mrNo);
    WaitUpdateForm->close();
    EXPECT_TRUE(WaitUpdateForm->isVisible());
    messages.Answer(mrNo);
    WaitUpdateForm->ButtonCancel->click();
    EXPECT_FALSE(WaitUI().ScanCancelRequested());
    messages.Answer(mrYes);
    WaitUpdateForm->ButtonCancel->click();
    EXPECT_TRUE(WaitUI().ScanCancelRequested());
    EXPECT_EQ(told, 1);
    ASSERT_EQ(messages.Shown().size(), 3u);
    const TMessageRequest& ask = messages.Shown().at(0);
    EXPECT_EQ(ask.Text, "Do you really want to abort disk scan?");
    EXPECT_EQ(ask.Caption, "Abort Disk Scan");
    EXPECT_EQ(ask.Icon, TMsgIcon::Question);
    EXPECT_EQ(ask.Buttons, unsigned(mbYesNo));

    WaitUI().CloseWaitUpdate();
    EXPECT_EQ(WaitUpdateForm, nullptr);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(WaitUI().ScanCancelRequested());

    // A scope guard closes the scan window on the exception path too.
    try {
        TWaitUpdateGuard guard;
        throw std::runtime_error("damaged media");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(WaitUpdateForm, nullptr);
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(WaitForms, BusyStateSetsCursorAndCallsTheMainWindow) {
    std::vector<std::pair<QString, int>> calls;
    SetBusyStateHook([&](const QString& text, int flags) { calls.emplace_back(text, flags); });
    SetBusyState("Saving catalog...", 3);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetBusyState("Saving catalog...", 3); // no second cursor on the stack
    SetBusyState("", 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetBusyState("Scanning disk for data...", 2); // no hourglass for state 2
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetBusyState("", 0);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], std::make_pair(QString("Saving catalog..."), 3));
    EXPECT_EQ(calls[4], std::make_pair(QString(), 0));
}

TEST(DiskAnimation, Frames) {
    TDiskAnimation animation(TDiskAnimation::akInsert);
    animation.Start();
    // Painting every frame of both kinds must simply work.
    for (auto kind : {TDiskAnimation::akScan, TDiskAnimation::akInsert}) {
        TDiskAnimation a(kind);
        QImage image(a.size(), QImage::Format_ARGB32);
        for (int i = 0; i < TDiskAnimation::kFrames; ++i)
            a.render(&image);
    }
    EXPECT_TRUE(animation.Active());
}

TEST_F(WaitForms, ScanBarRunsWithoutATotalAndThePathKeepsItsEnds) {
    WaitUI().ShowWaitUpdate();
    WaitUI().SetScanProgressTotal(200);
    WaitUI().ShowScanProgressBar(true);
    WaitUI().AdvanceScanProgress(50);
    EXPECT_EQ(WaitUpdateForm->ProgressBar->value(), 25);
    // A folder's share of its drive is not known: the bar runs, then fills.
    WaitUI().ShowScanProgressBar(false);
    EXPECT_EQ(WaitUpdateForm->ProgressBar->maximum(), 0);
    WaitUI().SetScanProgressPosition(100);
    EXPECT_EQ(WaitUpdateForm->ProgressBar->maximum(), 100);
    EXPECT_EQ(WaitUpdateForm->ProgressBar->value(), 100);

    // A deep path stays whole in the label and never widens the window.
    const int width = WaitUpdateForm->width();
    const QString deep = "/start" + QString("/folder").repeated(200) + "/last";
    WaitUI().SetScanDirText(deep);
    QCoreApplication::processEvents();
    EXPECT_EQ(WaitUpdateForm->DirLabel->text(), deep);
    EXPECT_EQ(WaitUpdateForm->width(), width);
    EXPECT_LE(WaitUpdateForm->DirLabel->geometry().right(), WaitUpdateForm->rect().right());
}

// A message box shown while the wait window is up (a damaged catalog among
// those being opened): the box goes over the main window with room for its
// whole title, the wait window steps out of sight meanwhile and comes back.
TEST_F(WaitForms, MessageBoxesShowOverTheMainWindowWithTheWaitWindowAside) {
    TWidgetMessages messages;
    SetMessageService(&messages);
    ShowWaitWindow(QStringLiteral("Loading catalog, please wait..."), false, false);
    ASSERT_TRUE(WaitForm && WaitForm->isVisible());
    QApplication::setActiveWindow(WaitForm);

    bool seen = false, waitHidden = false, overMain = false;
    int boxWidth = 0;
    OnNextBox([&](QMessageBox* box) {
        seen = true;
        waitHidden = !WaitForm->isVisible();
        overMain = box->parentWidget() == &main;
        boxWidth = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    MessageBox(QStringLiteral("x"), QStringLiteral("Search in progress"), TMsgIcon::Warning);
    SetMessageService(nullptr);

    ASSERT_TRUE(seen);
    EXPECT_TRUE(waitHidden);
    EXPECT_TRUE(overMain);
    // The title bar shows the title and the program's name.
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GE(boxWidth, QFontMetrics(bold).horizontalAdvance(QStringLiteral("Search in progress")));
    // The other windows wait again at once; the wait window is back once
    // the work lets events through.
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(WaitUntil([] { return WaitForm && WaitForm->isVisible(); }, 10000));
    EXPECT_FALSE(main.isEnabled());
}

// Work that ends as its box closes (the last catalog chosen is damaged):
// the wait window is not shown again for the moment before it closes, since
// a window manager hands the keyboard to a window mapped that briefly after
// the program has closed it, and the program's windows get no key until a
// click. The window that started the work is the active one again.
TEST_F(WaitForms, WorkEndingAsItsBoxClosesLeavesItsWindowActive) {
    TWidgetMessages messages;
    SetMessageService(&messages);
    ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == &main; }, 10000));
    ShowWaitWindow(QStringLiteral("Loading catalog, please wait..."), false, false);
    ASSERT_TRUE(WaitForm && WaitForm->isVisible());
    TEventCounter shows(WaitForm, QEvent::Show);
    OnNextBox([](QMessageBox* box) { DeliverKey(box, Qt::Key_Return); });
    MessageBox(QStringLiteral("x"), QStringLiteral("Catalog error"), TMsgIcon::Error);
    CloseWaitWindow();
    SetMessageService(nullptr);

    EXPECT_EQ(shows.Count, 0);
    EXPECT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == &main; }, 10000));
    EXPECT_TRUE(main.isEnabled());
}

// The same when, with the box gone and no window of the program active yet,
// the window system has already called the program inactive: that was the
// program's own box going, not the user leaving.
TEST_F(WaitForms, WorkEndingAfterItsBoxLeftTheProgramInactiveLeavesItsWindowActive) {
    TWidgetMessages messages;
    SetMessageService(&messages);
    ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == &main; }, 10000));
    ShowWaitWindow(QStringLiteral("Loading catalogs, please wait..."), false, false);
    OnNextBox([](QMessageBox* box) { DeliverKey(box, Qt::Key_Return); });
    MessageBox(QStringLiteral("x"), QStringLiteral("Catalog error"), TMsgIcon::Error);
    SetMessageService(nullptr);
    {
        ASSERT_EQ(QApplication::activeWindow(), nullptr);
        const TUserInAnotherProgram inactive;
        CloseWaitWindow();
    }
    EXPECT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == &main; }, 10000));
}

// The user went to another program while the work ran: when it ends, the
// program leaves the keyboard where the user put it.
TEST_F(WaitForms, WorkEndingWhileTheUserIsInAnotherProgramTakesNoKeyboard) {
    ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == &main; }, 10000));
    for (const bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "scan window" : "wait window");
        if (scan)
            WaitUI().ShowWaitUpdate();
        else
            ShowWaitWindow(QStringLiteral("Saving catalog, please wait..."), true, false);
        QWidget* progress = scan ? static_cast<QWidget*>(WaitUpdateForm) : WaitForm;
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == progress; }, 10000));
        {
            const TUserInAnotherProgram away;
            if (scan)
                WaitUI().CloseWaitUpdate();
            else
                CloseWaitWindow();
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::activeWindow(), nullptr);
            EXPECT_TRUE(main.isEnabled());
        }
        QApplication::setActiveWindow(&main);
    }
}

// A window that started the work and was closed during it cannot take the
// keyboard back; the main window does.
TEST_F(WaitForms, WorkEndingAfterItsWindowClosedLeavesTheMainWindowActive) {
    QWidget dialog;
    dialog.setObjectName(QStringLiteral("dialog"));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &dialog; }, 10000));
    ShowWaitWindow(QStringLiteral("Extracting, please wait..."), true, true);
    dialog.hide();
    CloseWaitWindow();
    EXPECT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == &main; }, 10000));
}
