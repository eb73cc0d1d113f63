// Size and position of secondary windows, kept as 20-byte values under the
// settings key ("SearchWndPos", "CompareWndPos", "UserListWndPos",
// "DescAssistWndPos", "ViewerWndPos").
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

struct TFormPlacement {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Extra = -1; // a value of the window's own, -1 when unused

    // Little-endian, offsets 0, 4, 8, 12, 16.
    QByteArray Encode() const;
    // Only a value of exactly 20 bytes decodes.
    static std::optional<TFormPlacement> Decode(const QByteArray& bytes);
    bool operator==(const TFormPlacement&) const = default;
};

// A window maximised to the whole screen is stored at 0,0 with its size
// reduced by twice its offset, so that restoring it gives no oversized
// normal window.
TFormPlacement PlacementToStore(const QRect& bounds, bool maximised, int32_t extra);

// Writes the window's placement; failures are ignored, and a window never
// shown writes none.
void SaveFormPlacement(QWidget* form, const QString& valueName, int32_t extra = -1);
// Reads a placement and applies it (window state normal), fitted to the
// screens present (RestoreWindowBounds); a missing value, or one without
// area, leaves the window unchanged. Returns the stored Extra, or
// defaultExtra when nothing was read.
int32_t LoadFormPlacement(QWidget* form, const QString& valueName, int32_t defaultExtra = -1);
