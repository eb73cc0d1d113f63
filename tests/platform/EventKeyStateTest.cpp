// The Esc key as long work on the user-interface thread reads it: from the
// events, handing nothing else to the windows while the work looks.
#include "platform/gui/WidgetMessages.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A top-level window with a button and a shortcut, counting what reaches it.
class TCountingWindow final : public QWidget {
public:
    TCountingWindow() {
        Button = new QPushButton(QStringLiteral("Go"), this);
        (new QVBoxLayout(this))->addWidget(Button);
        connect(Button, &QPushButton::clicked, this, [this] { ++Clicks; });
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        connect(action, &QAction::triggered, this, [this] { ++Shortcuts; });
        addAction(action);
        resize(200, 80);
    }
    QPushButton* Button;
    int Clicks = 0, Keys = 0, Shortcuts = 0, Closes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++Keys;
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        ++Closes;
        event->ignore();
    }
};

// A close request as the window manager sends it.
void RequestClose(QWidget& window) {
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::instance()->notify(&window, &close);
}

// Runs input from inside the key state's next look at pending events, where
// input that arrives while the work runs is handed out.
bool DuringPoll(TEventKeyState& keys, const std::function<void()>& input) {
    QTest::qWait(60); // past the interval between two looks
    QTimer::singleShot(0, input);
    return keys.EscapeDown();
}

} // namespace

TEST(EventKeyState, WhileTheWorkLooksForEscOnlyProgressWindowsTakeInput) {
    TEventKeyState keys;
    TCountingWindow window, progress;
    progress.setProperty(InputDuringWorkProperty, true);
    window.show();
    progress.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct TCase {
        const char* Name;
        std::function<void()> Input;
        int TCountingWindow::*Counter;
        TCountingWindow* Target;
        int Expected;
    };
    const TCase cases[] = {
        {"click", [&] { QTest::mouseClick(window.Button, Qt::LeftButton); },
         &TCountingWindow::Clicks, &window, 0},
        {"key", [&] { QTest::keyClick(window.windowHandle(), Qt::Key_A); }, &TCountingWindow::Keys,
         &window, 0},
        {"shortcut",
         [&] { QTest::keyClick(window.windowHandle(), Qt::Key_W, Qt::ControlModifier); },
         &TCountingWindow::Shortcuts, &window, 0},
        {"close request", [&] { RequestClose(window); }, &TCountingWindow::Closes, &window, 0},
        {"click on the progress window",
         [&] { QTest::mouseClick(progress.Button, Qt::LeftButton); }, &TCountingWindow::Clicks,
         &progress, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = c.Target->*c.Counter;
        EXPECT_FALSE(DuringPoll(keys, c.Input));
        EXPECT_EQ(c.Target->*c.Counter - before, c.Expected);
        // Outside the work's look the same input arrives as ever.
        c.Input();
        EXPECT_EQ(c.Target->*c.Counter - before, c.Expected + 1);
    }

    // Esc pressed while the work looks is the work's: it pauses the work
    // and goes to no window.
    const int keysBefore = window.Keys;
    EXPECT_TRUE(DuringPoll(keys, [&] { QTest::keyPress(window.windowHandle(), Qt::Key_Escape); }));
    EXPECT_FALSE(
        DuringPoll(keys, [&] { QTest::keyRelease(window.windowHandle(), Qt::Key_Escape); }));
    EXPECT_EQ(window.Keys, keysBefore);
}

// The setup wizard asks before it closes on Esc: the question opens on the
// key press, and the release goes to the wizard, which the question blocks,
// so the program never sees it. The key must not count as held from then
// on (every sort waited for it and every long sort asked to stop).
TEST(EventKeyState, AnEscPressThatOpensAModalWindowIsNotHeldForever) {
    TEventKeyState keys;
    QWidget window;
    window.resize(200, 80);
    QDialog question(&window);
    question.setModal(true);
    bool released = false;
    class TOpensOnEsc final : public QObject {
    public:
        std::function<void()> Open;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                Open();
            return false;
        }
    } opener;
    opener.Open = [&] {
        QTimer::singleShot(50, &question, [&] {
            QTest::keyRelease(window.windowHandle(), Qt::Key_Escape);
            released = true;
            question.accept();
        });
        question.exec();
    };
    window.installEventFilter(&opener);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyPress(window.windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(released);
    QTest::qWait(60);
    EXPECT_FALSE(keys.EscapeDown());
}
