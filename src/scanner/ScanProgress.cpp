#include "scanner/ScanProgress.h"

#include "core/WaitWindow.h"

// Stand-ins until the scan progress window's calls are in the seam.
void ScanProcessMessages() { ProcessMessages(); }
bool ScanCancelRequested() { return WaitUI().WaitCancelled(); }
void SetScanTopText(const QString&) {}
void SetScanBottomText(const QString&) {}
void SetScanDirText(const QString&) {}
void SetScanDescFoundText(const QString&) {}
void SetScanProgressTotal(double) {}
void AdvanceScanProgress(double) { ProcessMessages(); }
void SetScanProgressPosition(int) {}
void ShowScanProgressBar() {}
