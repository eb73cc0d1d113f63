// The program's application object. Every command that reads catalog data
// tells the user itself when the catalog cannot give it; should a reader's
// exception still leave an event handler, it is told here and the program
// goes on, instead of being ended by an exception that no one catches.
#pragma once

#include <QApplication>

#include <functional>

class TProgramApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs deliver (the delivery of one event) and returns its result. A damaged
// or unreadable catalog file met on the way (EInvalidCatalog, or the catalog
// stream's error) shows the reader's text and the event counts as not
// handled; other exceptions pass on.
bool DeliverShowingReadErrors(const std::function<bool()>& deliver);
