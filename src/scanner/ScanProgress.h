// The scan progress window as the engine sees it, through the wait-window
// seam (no-ops without a window: tools and tests).
//
// The walk reports every folder and polls for Cancel at every entry; the
// window is told at a bounded rate (the folder shown, the bar advanced,
// pending events processed at most every ScanRefreshMs), so that drawing
// never costs more than the walk itself. Cancel is still seen at the next
// refresh.
#pragma once

#include <QString>

#include <string_view>

inline constexpr int ScanRefreshMs = 40;

void ScanProcessMessages();
bool ScanCancelRequested();
void SetScanTopText(const QString& text);
void SetScanBottomText(const QString& text);
void SetScanDirText(const QString& text);
// The same for a path in UTF-8, made text only when the window is told:
// the walk names every folder and archive, the window shows a few.
void SetScanDirText(std::string_view utf8Path);
void SetScanDescFoundText(const QString& text);
void SetScanProgressTotal(double total);
void AdvanceScanProgress(double delta);
void SetScanProgressPosition(int percent);
// Shows the bar: a share of the total when known (determinate), else a
// running bar that only says the scan goes on.
void ShowScanProgressBar(bool determinate = true);
