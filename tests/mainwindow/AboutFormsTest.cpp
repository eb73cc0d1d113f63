/*
 * Tests for the tips dialog, the splash form, the link label, the about dialog and the
 * shutting-down notice, driving each through its public members or the main window hooks. Tests
 * that go through MainWindowHooks() first install the windows' own hooks with InstallAboutWindows,
 * under a THooksGuard that puts the earlier hooks back when the test ends. Modal dialogs are
 * answered by a zero-delay QTimer queued before the blocking call, so its lambda runs inside the
 * dialog's own event loop. Settings flags touched here are set back at the end, so later tests
 * start from tips shown at start-up and nothing modified.
 */
#include "mainwindow/AboutForms.h"

#include "mainwindow/MainWindowHooks.h"
#include "platform/Registry.h"
#include "settings/Settings.h"
#include "support/ScriptedMessages.h"
#include "support/ShellDouble.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The hooks as they were before a test installed the windows' own.
struct THooksGuard {
    TMainWindowHooks saved = MainWindowHooks();
    // The guard must be declared before InstallAboutWindows, so that the copy it takes holds the
    // hooks from before the test.
    ~THooksGuard() { MainWindowHooks() = saved; }
};

} // namespace

// Tips are numbered 1 to 10: Next from 10 gives 1, Previous from 1 gives 10 and then 9, and the
// numbers just outside the range, 0 and 11, have no text.
TEST(TipsDialog, TipsWrapAroundBothWays) {
    TTipsDialog tips;
    tips.ShowTip(10);
    tips.NextTipClick();
    EXPECT_EQ(tips.CurrentTip, 1);
    EXPECT_EQ(tips.TipLabel->text(), TTipsDialog::TipText(1));
    tips.PreviousTipClick();
    EXPECT_EQ(tips.CurrentTip, 10);
    EXPECT_TRUE(tips.TipLabel->text().startsWith("You can customize columns layout"));
    tips.PreviousTipClick();
    EXPECT_EQ(tips.CurrentTip, 9);
    EXPECT_TRUE(TTipsDialog::TipText(0).isEmpty());
    EXPECT_TRUE(TTipsDialog::TipText(11).isEmpty());
}

TEST(TipsDialog, TheStartUpBoxIsWrittenBackOnlyWhenChanged) {
    TTestDir dir;
    SetRegistryFile(dir.File("registry.conf"));
    THooksGuard hooks;
    InstallAboutWindows();
    SettingsStore().Edit().ShowTipsAtStartup = true;
    // Modified is cleared so that the check after ShowTipOfDay shows only what the dialog itself
    // changed.
    SettingsStore().Modified = false;
    // Close the dialog as soon as it runs, unticking the box first.
    QTimer::singleShot(0, [] {
        // The timer fires once ShowTipOfDay's modal loop runs, when the tips dialog is the active
        // modal widget.
        auto* tips = qobject_cast<TTipsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(tips, nullptr);
        EXPECT_TRUE(tips->ShowOnStartup->isChecked());
        // The dialog may open on any tip, so only the range 1 to 10 is checked.
        EXPECT_GE(tips->CurrentTip, 1);
        EXPECT_LE(tips->CurrentTip, 10);
        tips->ShowOnStartup->setChecked(false);
        // The dialog is closed with result 2, yet the unticked box is still written back, as the
        // next checks show.
        tips->done(2);
    });
    MainWindowHooks().ShowTipOfDay();
    EXPECT_FALSE(Settings().ShowTipsAtStartup);
    EXPECT_TRUE(SettingsStore().Modified);

    // A second run closed without touching the box must leave Modified false: the box is written
    // back only when it changed.
    SettingsStore().Modified = false;
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    MainWindowHooks().ShowTipOfDay();
    EXPECT_FALSE(SettingsStore().Modified);
    SettingsStore().Edit().ShowTipsAtStartup = true;
    SettingsStore().Modified = false;
    SetRegistryFile({});
}

TEST(SplashForm, ClosesAtTheFirstTickAfterDoneAndAtOnceOnAClick) {
    ShowSplash();
    // A QPointer becomes null once the form is deleted, which lets the test see when the splash
    // goes away.
    QPointer<TSplashForm> splash = SplashForm;
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->MessageLabel->text(), "Initializing...");
    EXPECT_EQ(splash->SplashTimer->interval(), TSplashForm::DefaultInterval);

    // Ticks before "Done." leave it open.
    splash->SplashTimer->setInterval(5);
    THooksGuard hooks;
    InstallAboutWindows();
    MainWindowHooks().SplashText("Opening listed catalogs...");
    EXPECT_EQ(splash->MessageLabel->text(), "Opening listed catalogs...");
    // 30 ms spans several ticks of the 5 ms interval set above; without "Done." none of them
    // closes the splash.
    QTest::qWait(30);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());

    MainWindowHooks().SplashText("Done.");
    // After "Done." the next tick deletes the form and clears the global SplashForm pointer; the
    // wait allows up to 1000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 1000));
    EXPECT_EQ(SplashForm, nullptr);

    // A click after "Done." closes it at the next event-loop turn.
    ShowSplash();
    splash = SplashForm;
    splash->SetMessage("Done.");
    QTest::mouseClick(splash, Qt::LeftButton);
    // The click does not delete the form itself but drops the timer interval to 1 ms, so the form
    // goes at the next tick.
    EXPECT_EQ(splash->SplashTimer->interval(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 200));
}

// Start-up holds the event loop until the main window is made: the splash
// is up and painted, logo and message, before ShowSplash returns, or it
// would stand unpainted for all of its short life.
TEST(SplashForm, IsPaintedBeforeStartUpGoesOn) {
    // Each paint of the splash's own widgets, and whether its window could
    // be seen then.
    struct TPaints final : QObject {
        QStringList Painted;
        // Records the object name of each widget painted while its top-level window is a splash
        // form whose window handle is exposed.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType()) {
                QWidget* w = static_cast<QWidget*>(watched);
                if (qobject_cast<TSplashForm*>(w->window()) && w->window()->windowHandle() &&
                    w->window()->windowHandle()->isExposed())
                    Painted << w->objectName();
            }
            // Returning false lets every paint go on to its widget.
            return false;
        }
    } paints;
    // The filter is installed on the application so that it sees the events of every object.
    qApp->installEventFilter(&paints);
    ShowSplash();
    // Removed as soon as ShowSplash returns, so only paints made before start-up would go on are
    // counted.
    qApp->removeEventFilter(&paints);
    QPointer<TSplashForm> splash = SplashForm;
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->windowHandle()->isExposed());
    for (const char* name : {"SplashImage", "MessageLabel"})
        EXPECT_TRUE(paints.Painted.contains(name))
            << name << " not painted before start-up went on";
    splash->SetMessage("Done.");
    delete splash.data();
}

TEST(SplashForm, TheMessageBandIsTheLogosRow229) {
    TSplashForm splash;
    const QImage logo = splash.SplashImage->pixmap().toImage();
    const QImage band = splash.MessageImage->pixmap().toImage();
    // Row 229 must exist in the logo before the band can be compared with it.
    ASSERT_GT(logo.height(), 229);
    ASSERT_EQ(band.height(), 19);
    // Three rows of the 19-row band, each checked at the left edge, the middle and the right edge
    // of logo row 229.
    for (int y : {0, 9, 18})
        for (int x : {0, logo.width() / 2, logo.width() - 1})
            EXPECT_EQ(band.pixel(x, y), logo.pixel(x, 229)) << x << "," << y;
}

TEST(UrlLabel, OpensItsUrlOrElseItsCaption) {
    TShellDouble shell;
    TUrlLabel label;
    label.setText(" www.example.org ");
    label.resize(200, 20);
    // No URL is set yet, so the click opens the trimmed caption; the next click opens the trimmed
    // URL, and the third, with URL and caption both blank, opens nothing.
    QTest::mouseClick(&label, Qt::LeftButton);
    label.URL = "  https://example.org/page  ";
    QTest::mouseClick(&label, Qt::LeftButton);
    label.URL = " ";
    label.setText("  ");
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(shell.Opened, QStringList({"www.example.org", "https://example.org/page"}));

    // Pressed it takes the pressed colour, released its own again.
    label.setText("x");
    const QColor normal = label.palette().color(QPalette::WindowText);
    QTest::mousePress(&label, Qt::LeftButton);
    // While pressed, the text colour is (128, 0, 128).
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(128, 0, 128));
    QTest::mouseRelease(&label, Qt::LeftButton);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), normal);

    label.setText("copied caption");
    label.CopyCaption();
    EXPECT_EQ(QApplication::clipboard()->text(), "copied caption");
}

TEST(UrlLabel, ALinkNoProgramOpensSaysWhatWentWrong) {
    TShellDouble shell;
    // With OpenResult false the shell double reports every open as failed, so each click shows one
    // message, answered by the mrOk queued before it.
    shell.OpenResult = false;
    TScriptedMessages messages;
    TUrlLabel label;
    label.resize(200, 20);
    for (const char* url : {"https://www.example.org/", "mailto:someone@example.org"}) {
        label.URL = url;
        messages.Answer(mrOk);
        QTest::mouseClick(&label, Qt::LeftButton);
    }
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Shown()[0].Text,
              "No web browser could be started to open https://www.example.org/.");
    // For a mailto link the message names only the address, without the scheme.
    EXPECT_EQ(messages.Shown()[1].Text,
              "No e-mail program could be started to write to someone@example.org.");
    EXPECT_EQ(messages.Shown()[1].Caption, "Can't open link");
}

TEST(AboutDlg, ShowsTheSystemAndLiveMemoryFigures) {
    // The minor number is padded to two digits (0 gives "00", 12 stays "12") and the build string
    // follows after a dot.
    EXPECT_EQ(FormatOsVersion(5, 0, "2195"), "Version 5.00.2195");
    EXPECT_EQ(FormatOsVersion(6, 12, "3-amd64"), "Version 6.12.3-amd64");
    EXPECT_TRUE(SystemVersionText().startsWith("Version "));

    TTestDir dir;
    const QString meminfo = dir.Write("meminfo", "MemTotal:       16000 kB\n"
                                                 "MemFree:         1000 kB\n"
                                                 "MemAvailable:    4000 kB\n"
                                                 "SwapTotal:       2048 kB\n"
                                                 "SwapFree:        1024 kB\n");
    const TSystemMemory memory = ReadSystemMemory(meminfo);
    // Values read in kB become bytes: 16000 kB gives 16000 × 1024; swap in use is 2048 − 1024 =
    // 1024 kB.
    EXPECT_EQ(memory.Total, 16000.0 * 1024);
    EXPECT_EQ(memory.Available, 4000.0 * 1024);
    EXPECT_EQ(memory.SwapTotal - memory.SwapFree, 1024.0 * 1024);
    // A missing file gives a total of zero.
    EXPECT_EQ(ReadSystemMemory(dir.File("none")).Total, 0.0);

    TAboutDlg about;
    EXPECT_EQ(about.windowTitle(), "About Cartovane? v1.0 RC1");
    about.show();
    EXPECT_EQ(about.ProgramLabel->text(), "Cartovane? 1.0 RC1");
    EXPECT_FALSE(about.OSName->text().isEmpty());
    EXPECT_TRUE(about.FreePhysical->text().endsWith("%)"));
    EXPECT_FALSE(about.MyUsage->text().isEmpty());
    // Once shown, the about dialog keeps a timer running at a 500 ms interval.
    EXPECT_TRUE(about.MemoryTimer->isActive());
    EXPECT_EQ(about.MemoryTimer->interval(), 500);
    // Escape closes the dialog as rejected.
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_EQ(about.result(), QDialog::Rejected);
}

TEST(CloseAppForm, ShowsTheNoticeAndIsFreedAtExit) {
    THooksGuard hooks;
    InstallAboutWindows();
    MainWindowHooks().ShowShuttingDownNotice();
    ASSERT_NE(CloseAppForm, nullptr);
    EXPECT_TRUE(CloseAppForm->isVisible());
    EXPECT_EQ(CloseAppForm->windowTitle(), "Cartovane?");
    // The notice does not keep the program running after the main window.
    EXPECT_FALSE(CloseAppForm->testAttribute(Qt::WA_QuitOnClose));
    // After FreeCloseAppForm the global pointer is null again.
    FreeCloseAppForm();
    EXPECT_EQ(CloseAppForm, nullptr);
}
