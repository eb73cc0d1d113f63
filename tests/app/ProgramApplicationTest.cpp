// The program's last guard in the event loop: a damaged or unreadable
// catalog met by an event handler is told, and the loop goes on.
#include "app/ProgramApplication.h"
#include "core/CatalogFormat.h"
#include "core/ReadAhead.h"
#include "support/ScriptedMessages.h"
#include "support/WaitUntil.h"

#include <QEvent>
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

} // namespace
