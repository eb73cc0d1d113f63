// The progress windows and the busy state as long operations below the
// windows see them. The windows install their implementation at start-up;
// without one (tools, headless tests) every call is a no-op and nothing is
// ever cancelled.
#pragma once

#include <QElapsedTimer>
#include <QString>

class TWaitUI {
public:
    virtual ~TWaitUI() = default;

    // The general wait window: a text, an optional progress bar and an
    // optional Cancel button. Shown by the call (the caller sets the maximum).
    virtual void ShowWaitWindow(const QString& text, bool withProgress, bool withCancel) {
        (void)text, (void)withProgress, (void)withCancel;
    }
    // The value that 100 percent stands for; 0 never divides.
    virtual void SetWaitProgressMax(double maximum) { (void)maximum; }
    // Adds to the progress and processes pending events so Cancel works.
    virtual void AdvanceWaitProgress(double delta) { (void)delta; }
    virtual bool WaitCancelled() const { return false; }
    // Forgets a Cancel press once it was answered (the work goes on).
    virtual void ResetWaitCancelled() {}
    // Hides the window before a message box without losing its state.
    virtual void HideWaitByProgram() {}
    virtual void CloseWaitWindow() {}
    // Changes the text of the shown window and repaints it at once.
    virtual void SetWaitText(const QString& text) { (void)text; }

    // The disk-scan progress window. Its Cancel asks before it gives up the
    // scan; ScanCancelRequested is true once the user confirmed, until the
    // next ShowWaitUpdate.
    virtual void ShowWaitUpdate() {}
    virtual void CloseWaitUpdate() {}
    virtual void SetScanTopText(const QString& text) { (void)text; }
    virtual void SetScanBottomText(const QString& text) { (void)text; }
    virtual void SetScanDirText(const QString& text) { (void)text; }
    virtual void SetScanDescFoundText(const QString& text) { (void)text; }
    // The value that 100 percent stands for; 0 never divides.
    virtual void SetScanProgressTotal(double total) { (void)total; }
    // Adds to the progress and processes pending events so Cancel works.
    virtual void AdvanceScanProgress(double delta) { (void)delta; }
    // Puts the bar at a percentage (0-100) and repaints it.
    virtual void SetScanProgressPosition(int percent) { (void)percent; }
    // Shows the bar as a share of the total (determinate) or, when the total
    // is not known, as a running bar; the bar starts at 0.
    virtual void ShowScanProgressBar(bool determinate) { (void)determinate; }
    virtual bool ScanCancelRequested() const { return false; }

    // Busy state: flags 0 ends it; 3 shows the hourglass and puts text into
    // the main window's status bar.
    virtual void SetBusyState(const QString& text, int flags) { (void)text, (void)flags; }
    // Lets the user-interface thread handle pending events during long work.
    virtual void ProcessMessages() {}
};

TWaitUI& WaitUI();
void SetWaitUI(TWaitUI* ui); // not owned; nullptr restores the no-op default

inline void ShowWaitWindow(const QString& text, bool withProgress, bool withCancel) {
    WaitUI().ShowWaitWindow(text, withProgress, withCancel);
}
inline void CloseWaitWindow() {
    WaitUI().CloseWaitWindow();
}
inline void SetBusyState(const QString& text, int flags) {
    WaitUI().SetBusyState(text, flags);
}
inline void ProcessMessages() {
    WaitUI().ProcessMessages();
}

// Progress of long work on the user-interface thread that takes many short
// steps: the wait window's bar advances, and pending events (its Cancel
// among them) are handled, at most once per interval however short the
// steps are, so that a million steps cost no million event passes.
class TWaitProgressPacer {
public:
    explicit TWaitProgressPacer(int intervalMs = 25) : m_intervalMs(intervalMs) { m_timer.start(); }
    // Adds delta to the progress; true while the work may go on (no Cancel).
    bool Step(double delta = 1) {
        m_pending += delta;
        if (Due()) Flush();
        return !WaitUI().WaitCancelled();
    }
    // True at most once per interval: the caller handles events now.
    bool Due() {
        const qint64 now = m_timer.elapsed();
        if (now - m_last < m_intervalMs) return false;
        m_last = now;
        return true;
    }
    // Hands the progress added since the last pass to the window.
    void Flush() {
        WaitUI().AdvanceWaitProgress(m_pending);
        m_pending = 0;
    }

private:
    QElapsedTimer m_timer;
    qint64 m_last = 0;
    int m_intervalMs;
    double m_pending = 0;
};

// Shows the wait window for the length of a scope: it closes, and the other
// windows are enabled again, however the scope is left.
class TWaitWindowGuard {
public:
    TWaitWindowGuard(const QString& text, bool withProgress, bool withCancel) {
        ShowWaitWindow(text, withProgress, withCancel);
    }
    ~TWaitWindowGuard() { CloseWaitWindow(); }
    TWaitWindowGuard(const TWaitWindowGuard&) = delete;
    TWaitWindowGuard& operator=(const TWaitWindowGuard&) = delete;
};

// The same for the disk-scan progress window.
class TWaitUpdateGuard {
public:
    TWaitUpdateGuard() { WaitUI().ShowWaitUpdate(); }
    ~TWaitUpdateGuard() { WaitUI().CloseWaitUpdate(); }
    TWaitUpdateGuard(const TWaitUpdateGuard&) = delete;
    TWaitUpdateGuard& operator=(const TWaitUpdateGuard&) = delete;
};
