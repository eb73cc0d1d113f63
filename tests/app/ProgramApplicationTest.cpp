// The program's last guard in the event loop: a damaged or unreadable
// catalog met by an event handler is told, and the loop goes on.
#include "app/ProgramApplication.h"
#include "core/CatalogFormat.h"
#include "core/ReadAhead.h"
#include "support/ScriptedMessages.h"
#include "support/WaitUntil.h"

#include <QEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Throws from its event handler what the test gives it.
class TThrowingObject final : public QObject {
public:
    std::function<void()> Throw;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) Throw();
        return QObject::event(e);
    }
};

TEST(ProgramApplication, AReaderErrorLeavingAHandlerIsToldAndOthersPassOn) {
    struct TCase {
        std::function<void()> Throw;
        const char* Told; // nullptr: the exception passes on
    } cases[] = {
        {[] { throw EInvalidCatalog(MsgStructureError); }, MsgStructureError},
        {[] { throw EReadBufferError("File open error"); }, "File open error"},
        {[] { throw std::logic_error("not the reader's"); }, nullptr},
    };
    for (const TCase& c : cases) {
        TScriptedMessages messages;
        messages.Answer(mrOk);
        TEscapedReadErrors errors;
        TThrowingObject receiver;
        receiver.Throw = c.Throw;
        QEvent event(QEvent::User);
        const auto deliver = [&] {
            return errors.Deliver(
                &event, [&] { return QCoreApplication::instance()->notify(&receiver, &event); });
        };
        if (!c.Told) {
            EXPECT_THROW(deliver(), std::logic_error);
            QCoreApplication::sendPostedEvents(); // a box would be waiting there
            EXPECT_TRUE(messages.Shown().empty());
            continue;
        }
        EXPECT_FALSE(deliver());
        ASSERT_TRUE(WaitUntil([&] { return !messages.Shown().empty(); }, 10000)) << c.Told;
        ASSERT_EQ(messages.Shown().size(), 1u) << c.Told;
        EXPECT_EQ(messages.Shown()[0].Caption, "Catalog error");
        EXPECT_EQ(messages.Shown()[0].Text, QString::fromLatin1(c.Told));
        EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Error);
    }
}

// A window whose every repaint and timer tick reads from a damaged catalog
// and fails, its events delivered as the application delivers them.
class TFailingWindow final : public QWidget {
public:
    explicit TFailingWindow(TEscapedReadErrors& errors) : m_errors(errors) {}
    int Failures = 0;
    bool Delivering = false;

protected:
    bool event(QEvent* e) override {
        const bool outer = !Delivering;
        Delivering = true;
        const bool handled = m_errors.Deliver(e, [&] {
            if (e->type() == QEvent::Paint || e->type() == QEvent::Timer) {
                ++Failures;
                throw EInvalidCatalog(MsgStructureError);
            }
            return QWidget::event(e);
        });
        if (outer) Delivering = false;
        return handled;
    }

private:
    TEscapedReadErrors& m_errors;
};

// The box is not shown from inside the event that failed, and the repaint
// that follows it (the box uncovered the window) or the timer's next tick
// brings no other box: one box, not an endless series. What the user does
// next may fail again and is told again.
TEST(ProgramApplication, AReadFailingOnEveryPaintAndTickIsToldOnceUntilTheUserActs) {
    TScriptedMessages messages;
    TEscapedReadErrors errors;
    TFailingWindow window(errors);
    int shownWhileDelivering = 0;
    messages.Fallback = [&](const TMessageRequest&) {
        if (window.Delivering) ++shownWhileDelivering;
        window.update(); // the box uncovered the window
        return int(mrOk);
    };
    window.resize(200, 100);
    window.show();
    window.startTimer(1);

    ASSERT_TRUE(WaitUntil([&] { return !messages.Shown().empty(); }, 10000));
    const int failures = window.Failures;
    ASSERT_TRUE(WaitUntil([&] { return window.Failures >= failures + 50; }, 10000));
    EXPECT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(shownWhileDelivering, 0);
    EXPECT_EQ(messages.Shown()[0].Caption, "Catalog error");
    EXPECT_EQ(messages.Shown()[0].Text, QString::fromLatin1(MsgStructureError));

    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_TRUE(WaitUntil([&] { return messages.Shown().size() == 2; }, 10000));
    const int afterKey = window.Failures;
    ASSERT_TRUE(WaitUntil([&] { return window.Failures >= afterKey + 50; }, 10000));
    EXPECT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(shownWhileDelivering, 0);
}

} // namespace
