// Runs the event loop until a condition holds. The loop really waits for
// events between checks, as the program's own loop does, so that work done
// when the queue runs empty gets its turn. (The QTRY_* macros of QtTest only
// return from the function when they time out, which a GoogleTest body takes
// for a pass: tests check the result of WaitUntil instead.)
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

template <class F> bool WaitUntil(F&& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
