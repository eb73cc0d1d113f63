/*
 * Passes scan progress on to the wait window, but limits how often the window is touched. Folder
 * names and progress deltas collect in one shared pending record. Each report checks whether
 * ScanRefreshMs have passed since the last refresh; only then does it hand the pending folder text
 * and the summed advance to the window. SetScanProgressTotal and SetScanProgressPosition clear the
 * record, and ShowScanProgressBar back-dates the last refresh so that the next report goes through
 * at once.
 */
#include "scanner/ScanProgress.h"

#include "core/WaitWindow.h"

#include <chrono>
#include <string>

namespace {

using TClock = std::chrono::steady_clock;

// What the walk reported since the window was last told.
struct TPending {
    std::string DirText; // UTF-8
    bool DirChanged = false;
    double Progress = 0;
    TClock::time_point LastRefresh{};
};

TPending& Pending() {
    // One record for the whole process, shared by every report function below.
    static TPending pending;
    return pending;
}

QString ShownText(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

bool RefreshDue() {
    return TClock::now() - Pending().LastRefresh >= std::chrono::milliseconds(ScanRefreshMs);
}

// Tells the window what is pending and lets it handle its events (the bar's
// advance processes them itself).
void Refresh() {
    TPending& p = Pending();
    if (p.DirChanged) {
        WaitUI().SetScanDirText(ShownText(p.DirText));
        p.DirChanged = false;
    }
    // An advance is passed on only when it is nonzero. Without one, events are still processed
    // here so that Cancel and redraws are seen.
    if (p.Progress != 0) {
        const double delta = p.Progress;
        p.Progress = 0;
        WaitUI().AdvanceScanProgress(delta);
    } else {
        WaitUI().ProcessMessages();
    }
    p.LastRefresh = TClock::now();
}

} // namespace

void ScanProcessMessages() {
    if (RefreshDue()) Refresh();
}
bool ScanCancelRequested() {
    return WaitUI().ScanCancelRequested();
}
void SetScanTopText(const QString& text) {
    WaitUI().SetScanTopText(text);
}
void SetScanBottomText(const QString& text) {
    WaitUI().SetScanBottomText(text);
}
void SetScanDirText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    SetScanDirText(std::string_view(utf8.constData(), size_t(utf8.size())));
}
void SetScanDirText(std::string_view utf8Path) {
    TPending& p = Pending();
    p.DirText.assign(utf8Path);
    p.DirChanged = true;
    if (RefreshDue()) Refresh();
}
void SetScanDescFoundText(const QString& text) {
    WaitUI().SetScanDescFoundText(text);
}
void SetScanProgressTotal(double total) {
    // A new total starts from an empty record, which drops any folder text or advance not yet
    // shown.
    Pending() = TPending{};
    WaitUI().SetScanProgressTotal(total);
}
void AdvanceScanProgress(double delta) {
    Pending().Progress += delta;
    if (RefreshDue()) Refresh();
}
void SetScanProgressPosition(int percent) {
    TPending& p = Pending();
    // The pending folder is shown before the record is cleared, so the last folder named is not
    // lost when the bar is set directly.
    if (p.DirChanged) WaitUI().SetScanDirText(ShownText(p.DirText));
    p = TPending{};
    WaitUI().SetScanProgressPosition(percent);
}
void ShowScanProgressBar(bool determinate) {
    // The first folder is shown at once.
    Pending().LastRefresh = TClock::time_point{};
    WaitUI().ShowScanProgressBar(determinate);
}
