// The main window's stored placement: the 30-byte "WindowPos" value under
// the settings key (bounds, tree pane width, view style and sort keys).
#pragma once

#include <QByteArray>
#include <QRect>

#include <cstdint>
#include <optional>

struct TMainWindowPos {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t TreeWidth = 0;
    uint8_t ViewStyle = 3; // 0 large icons, 1 small icons, 2 list, 3 details
    uint8_t SortByte = 0;  // bits 0-2 disk key, 3-5 file key, 7 reverse

    static constexpr int Bytes = 30;

    // Little-endian: 0 Left, 4 Top, 8 Width, 12 Height, 16 tree width,
    // 20 eight reserved zero bytes, 28 view style, 29 sort byte.
    QByteArray Encode() const;
    // Only a value of exactly 30 bytes decodes.
    static std::optional<TMainWindowPos> Decode(const QByteArray& bytes);

    uint8_t DiskSortKey() const { return SortByte & 7; }
    uint8_t FileSortKey() const { return (SortByte >> 3) & 7; }
    bool ReverseSort() const { return (SortByte & 0x80) != 0; }
    static uint8_t PackSort(uint8_t diskKey, uint8_t fileKey, bool reverse);
};

// The bounds to store for a normal window: one exactly as large as a
// maximised window (maxWidth x maxHeight) loses twice its offset in each
// direction and moves to 0, 0, so that restoring it gives no window larger
// than the screen.
QRect BoundsToStore(const QRect& bounds, int maxWidth, int maxHeight);
