// The user going to another program, as the window system tells the
// program: it is no longer the active application, and none of its windows
// is active. (The offscreen platform never says so itself.)
#pragma once

#include <QApplication>

// In another program while the object lives; back in this one when it goes.
class TUserInAnotherProgram {
public:
    TUserInAnotherProgram() {
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        QApplication::setActiveWindow(nullptr);
    }
    ~TUserInAnotherProgram() { emit qApp->applicationStateChanged(Qt::ApplicationActive); }
    TUserInAnotherProgram(const TUserInAnotherProgram&) = delete;
    TUserInAnotherProgram& operator=(const TUserInAnotherProgram&) = delete;
};
