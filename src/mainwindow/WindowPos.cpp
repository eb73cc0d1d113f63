/*
 * Serialises the main window's placement to the fixed 30-byte record and back, packs the three
 * sort keys into one byte, and adjusts bounds of maximised size before they are stored.
 */
#include "mainwindow/WindowPos.h"

#include "core/RecordCodec.h"

#include <cstdlib>

QByteArray TMainWindowPos::Encode() const {
    // Zero-filled, so the eight reserved bytes 20 to 27 go out as zeros; the signed fields are
    // written as their two's-complement bit patterns, which Decode turns back into negative
    // values.
    QByteArray bytes(Bytes, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    PutU32(p + 0, uint32_t(Left));
    PutU32(p + 4, uint32_t(Top));
    PutU32(p + 8, uint32_t(Width));
    PutU32(p + 12, uint32_t(Height));
    PutU32(p + 16, uint32_t(TreeWidth));
    p[28] = ViewStyle;
    p[29] = SortByte;
    return bytes;
}

std::optional<TMainWindowPos> TMainWindowPos::Decode(const QByteArray& bytes) {
    if (bytes.size() != Bytes) return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    TMainWindowPos pos;
    pos.Left = int32_t(GetU32(p + 0));
    pos.Top = int32_t(GetU32(p + 4));
    pos.Width = int32_t(GetU32(p + 8));
    pos.Height = int32_t(GetU32(p + 12));
    pos.TreeWidth = int32_t(GetU32(p + 16));
    pos.ViewStyle = p[28];
    pos.SortByte = p[29];
    return pos;
}

uint8_t TMainWindowPos::PackSort(uint8_t diskKey, uint8_t fileKey, bool reverse) {
    return uint8_t((diskKey & 7) | ((fileKey & 7) << 3) | (reverse ? 0x80 : 0));
}

QRect BoundsToStore(const QRect& bounds, int maxWidth, int maxHeight) {
    if (bounds.width() != maxWidth || bounds.height() != maxHeight) return bounds;
    // Example: bounds at -8,-8 sized 1936x1056, with a 1936x1056 maximum, become 0,0 sized
    // 1920x1040.
    return QRect(0, 0, bounds.width() - 2 * std::abs(bounds.left()),
                 bounds.height() - 2 * std::abs(bounds.top()));
}
