#include "scanner/ScanProgress.h"

#include "core/WaitWindow.h"

void ScanProcessMessages() {
    WaitUI().ProcessMessages();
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
    WaitUI().SetScanDirText(text);
}
void SetScanDescFoundText(const QString& text) {
    WaitUI().SetScanDescFoundText(text);
}
void SetScanProgressTotal(double total) {
    WaitUI().SetScanProgressTotal(total);
}
void AdvanceScanProgress(double delta) {
    WaitUI().AdvanceScanProgress(delta);
}
void SetScanProgressPosition(int percent) {
    WaitUI().SetScanProgressPosition(percent);
}
// Hook: the seam has no call that shows the bar of a window opened without
// it; the window shows it from the start.
void ShowScanProgressBar() {}
