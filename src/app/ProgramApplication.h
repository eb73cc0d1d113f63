// The program's application object. Every command that reads catalog data
// tells the user itself when the catalog cannot give it; should a reader's
// exception still leave an event handler, it is told here and the program
// goes on, instead of being ended by an exception that no one catches.
#pragma once

#include <QApplication>
#include <QByteArray>

#include <functional>

// The last guard around the delivery of events: a damaged or unreadable
// catalog met by a handler that did not catch it (EInvalidCatalog, or the
// catalog stream's error) is told to the user; other exceptions pass on.
//
// The box is never shown from inside the delivery that failed: that may be
// a repaint or a timer tick, and a modal loop there runs the same handlers
// again. It is posted and shown once from an event of its own. A failure
// that repeats while it waits or shows, or afterwards before the user has
// pressed a key or a mouse button (the repaint of the window the box
// uncovered, the timer's next tick), is not told again: one box, not an
// endless series of them.
class TEscapedReadErrors final : public QObject {
public:
    // Runs deliver (the delivery of event) and returns its result; when a
    // reader's error leaves it, the event counts as not handled.
    bool Deliver(const QEvent* event, const std::function<bool()>& deliver);

private:
    void Tell(const char* what);
    void ShowPosted();

    QByteArray m_text;
    bool m_posted = false;  // a box waits to be shown
    bool m_showing = false; // the box is up
    bool m_told = false;    // a box was shown and the user has done nothing since
};

class TProgramApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    TEscapedReadErrors m_readErrors;
};
