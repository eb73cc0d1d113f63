// Runs the event loop until a condition holds. (The QTRY_* macros of QtTest
// only return from the function when they time out, which a GoogleTest body
// takes for a pass: tests check the result of these instead.)
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

// The loop really waits for events between checks, as the program's own
// loop does, so that work done when the queue runs empty gets its turn.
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

// Only handles what is pending and never waits in the loop: no idle pass
// runs meanwhile.
template <class F> bool PollUntil(F&& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}
