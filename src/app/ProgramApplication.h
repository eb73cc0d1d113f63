// The program's application object. Every command that reads catalog data
// tells the user itself when the catalog cannot give it; should a reader's
// exception still leave an event handler, it is told here and the program
// goes on, instead of being ended by an exception that no one catches.
#pragma once

#include <QApplication>

#include <functional>

// The last guard around the delivery of events: a damaged or unreadable
// catalog met by a handler that did not catch it (EInvalidCatalog, or the
// catalog stream's error) is told to the user; other exceptions pass on.
class TEscapedReadErrors final : public QObject {
public:
    // Runs deliver (the delivery of event) and returns its result; when a
    // reader's error leaves it, the event counts as not handled.
    bool Deliver(const QEvent* event, const std::function<bool()>& deliver);
};

class TProgramApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    TEscapedReadErrors m_readErrors;
};
