// The scan progress window as the engine sees it, through the wait-window
// seam (no-ops without a window: tools and tests).
#pragma once

#include <QString>

void ScanProcessMessages();
bool ScanCancelRequested();
void SetScanTopText(const QString& text);
void SetScanBottomText(const QString& text);
void SetScanDirText(const QString& text);
void SetScanDescFoundText(const QString& text);
void SetScanProgressTotal(double total);
void AdvanceScanProgress(double delta);
void SetScanProgressPosition(int percent);
void ShowScanProgressBar();
