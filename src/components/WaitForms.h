// The two progress windows of long operations on the user-interface thread:
// the general wait window (TWaitForm) and the disk-scan window
// (TWaitUpdateForm). Both are created on demand, centre on the main window,
// disable the program's other windows while shown and enable them again when
// they close or are destroyed, whatever happened in between.
//
// Code below the windows reaches them through the TWaitUI seam of
// core/WaitWindow.h; InstallWaitWindows() puts these windows behind it.
#pragma once

#include "core/WaitWindow.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TDiskAnimation;

// The window the progress windows centre on. The main window installs
// itself; until then the active window is used.
void SetWaitMainWindow(QWidget* window);
QWidget* WaitMainWindow();

// The main window's part of the busy state (idle flag, status bar text, busy
// light). The cursor is handled here; the main window installs the rest.
using TBusyStateHook = std::function<void(const QString& text, int flags)>;
void SetBusyStateHook(TBusyStateHook hook);

// Disables every other top-level window of the program and enables exactly
// those again on Restore() or destruction.
class TWindowDisabler {
public:
    TWindowDisabler() = default;
    ~TWindowDisabler() { Restore(); }
    TWindowDisabler(const TWindowDisabler&) = delete;
    TWindowDisabler& operator=(const TWindowDisabler&) = delete;

    void DisableOthers(const QWidget* except);
    void Restore();

private:
    std::vector<QPointer<QWidget>> m_disabled;
};

// Centres window on the main window (no-op without one).
void CenterOnMainWindow(QWidget* window);

// The window that started the work a progress window stands for: the
// active one when the progress window is made, else the main window (also
// when that window was closed during the work). When the progress window
// goes, that window is made active again unless another window of the
// program is, so that its keys and shortcuts work at once: with no window
// taken for active (a message box closed while the progress window stood
// aside, the window system naming none), none would until a click. Nothing
// is made active when the user went to another program during the work.
class TActivationReturn {
public:
    // Remembers the window to return to; progress is the progress window.
    void Remember(const QWidget* progress);
    // Makes that window active again unless another window of the program
    // holds the keyboard, the user is in another program, or it cannot take
    // it.
    void GiveBack(const QWidget* progress) const;

private:
    QPointer<QWidget> m_window;
};

class TWaitForm final : public QWidget {
    Q_OBJECT
public:
    TWaitForm();
    ~TWaitForm() override;

    // Sets the text and the layout: with or without the bar and the Cancel
    // button. Clears Cancelled, OnCancel and the hidden-by-program flag. The
    // caller shows the window.
    void Setup(const QString& text, bool withProgress, bool withCancel);
    void SetText(const QString& text);
    void SetProgressMax(float maximum) { m_progressMax = maximum; }
    void AdvanceProgress(float delta);
    void HideByProgram();
    // Enables the other windows, hides the window and frees it once control
    // is back in the event loop: a Cancel handler may close the window it
    // was called from.
    void Dispose();

    bool Cancelled = false;
    std::function<void()> OnCancel;

    QFrame* FramePanel;
    QLabel* WaitLabel;
    QProgressBar* ProgressBar;
    QPushButton* CancelBtn;

    // Design metrics.
    static constexpr int kWidth = 330;
    static constexpr int kFullHeight = 118;
    static constexpr int kBarTop = 50;
    static constexpr int kButtonTop = 80;
    static constexpr int kButtonHeight = 25;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CancelBtnClick();
    void ComeBack();

    int m_fullHeight;
    TWindowDisabler m_disabled;
    TActivationReturn m_returnTo;
    bool m_hiddenByProgram = false;
    // Modal windows (message boxes, dialogs) shown over the wait window: it
    // stays out of sight until the last of them has closed.
    std::vector<QPointer<QWidget>> m_modalsOver;
    bool m_steppedAside = false;
    bool m_disposed = false;
    float m_progressMax = 0;
    float m_progressSum = 0;
};

class TWaitUpdateForm final : public QWidget {
    Q_OBJECT
public:
    TWaitUpdateForm();
    ~TWaitUpdateForm() override;

    void AdvanceProgress(float delta);
    void SetPosition(int percent);
    // Determinate: the bar shows ProgressDone as a share of ProgressTotal;
    // otherwise it runs without a share until SetPosition. Starts at 0.
    void ShowProgressBar(bool determinate);
    // As TWaitForm::Dispose.
    void Dispose();

    float ProgressTotal = 0;
    float ProgressDone = 0;
    // Set once the user confirmed the abort; the scan polls it.
    bool ScanCancelled = false;
    // Called after the user confirmed the abort (the Add Disk dialog's flag).
    std::function<void()> OnScanCancel;

    QLabel* TopLabel;
    QLabel* BottomLabel;
    QLabel* DirLabel; // the whole path; shown elided in the middle
    QLabel* DescFoundLabel;
    TDiskAnimation* Animation;
    QProgressBar* ProgressBar;
    QPushButton* ButtonCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ButtonCancelClick();

    TWindowDisabler m_disabled;
    TActivationReturn m_returnTo;
};

// nullptr when the window does not exist.
extern TWaitForm* WaitForm;
extern TWaitUpdateForm* WaitUpdateForm;

// The seam's implementation over these windows.
class TWidgetWaitUI final : public TWaitUI {
public:
    void ShowWaitWindow(const QString& text, bool withProgress, bool withCancel) override;
    void SetWaitProgressMax(double maximum) override;
    void AdvanceWaitProgress(double delta) override;
    bool WaitCancelled() const override;
    void ResetWaitCancelled() override;
    void HideWaitByProgram() override;
    void CloseWaitWindow() override;
    void SetWaitText(const QString& text) override;

    void ShowWaitUpdate() override;
    void CloseWaitUpdate() override;
    void SetScanTopText(const QString& text) override;
    void SetScanBottomText(const QString& text) override;
    void SetScanDirText(const QString& text) override;
    void SetScanDescFoundText(const QString& text) override;
    void SetScanProgressTotal(double total) override;
    void AdvanceScanProgress(double delta) override;
    void SetScanProgressPosition(int percent) override;
    void ShowScanProgressBar(bool determinate) override;
    bool ScanCancelRequested() const override;

    void SetBusyState(const QString& text, int flags) override;
    void ProcessMessages() override;

private:
    bool m_busyCursor = false;
};

// Installs one TWidgetWaitUI behind the seam (idempotent).
void InstallWaitWindows();
