// The progress windows and the busy state as long operations below the
// windows see them. The windows install their implementation at start-up;
// without one (tools, headless tests) every call is a no-op and nothing is
// ever cancelled.
#pragma once

#include <QString>

class TWaitUI {
public:
    virtual ~TWaitUI() = default;

    // The general wait window: a text, an optional progress bar and an
    // optional Cancel button. Shown by the call (the caller sets the maximum).
    virtual void ShowWaitWindow(const QString& text, bool withProgress, bool withCancel)
    {
        (void)text, (void)withProgress, (void)withCancel;
    }
    // The value that 100 percent stands for; 0 never divides.
    virtual void SetWaitProgressMax(double maximum) { (void)maximum; }
    // Adds to the progress and processes pending events so Cancel works.
    virtual void AdvanceWaitProgress(double delta) { (void)delta; }
    virtual bool WaitCancelled() const { return false; }
    // Hides the window before a message box without losing its state.
    virtual void HideWaitByProgram() {}
    virtual void CloseWaitWindow() {}

    // Busy state: flags 0 ends it; 3 shows the hourglass and puts text into
    // the main window's status bar.
    virtual void SetBusyState(const QString& text, int flags) { (void)text, (void)flags; }
    // Lets the user-interface thread handle pending events during long work.
    virtual void ProcessMessages() {}
};

TWaitUI& WaitUI();
void SetWaitUI(TWaitUI* ui); // not owned; nullptr restores the no-op default

inline void ShowWaitWindow(const QString& text, bool withProgress, bool withCancel)
{
    WaitUI().ShowWaitWindow(text, withProgress, withCancel);
}
inline void CloseWaitWindow() { WaitUI().CloseWaitWindow(); }
inline void SetBusyState(const QString& text, int flags) { WaitUI().SetBusyState(text, flags); }
inline void ProcessMessages() { WaitUI().ProcessMessages(); }
