// A key as the event loop delivers it to a window: press and release go to
// its focused control, and nothing else pending is handled meanwhile (the
// test tools' own key presses also run the events that wait, which the
// program never sees between a box's Enter and its next statement).
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

inline void DeliverKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}
