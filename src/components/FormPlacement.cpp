/*
 * Packs a window's left, top, width, height and one extra int into a 20-byte little-endian value
 * and back, and moves that value between a window and the settings key. Saving takes the window's
 * position and size, folds a full-screen window into a normal one through PlacementToStore, then
 * encodes and writes. Loading reads and decodes, hands the rectangle to RestoreWindowBounds and
 * returns the extra value.
 */
#include "components/FormPlacement.h"

#include "platform/Registry.h"
#include "platform/gui/WindowPlaces.h"

#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace {

// Low byte first: 258 at offset 0 gives the bytes 02 01 00 00. The cast to uint32_t makes the
// shift defined for negative values, so -1 writes four FF bytes.
void PutInt(QByteArray& bytes, int offset, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
}

// Reverses PutInt. Each byte passes through uint8_t so that 0xFF adds 255 instead of
// sign-extending, and the final cast turns four FF bytes back into -1.
int32_t GetInt(const QByteArray& bytes, int offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return int32_t(value);
}

} // namespace

QByteArray TFormPlacement::Encode() const {
    QByteArray bytes(20, '\0');
    PutInt(bytes, 0, Left);
    PutInt(bytes, 4, Top);
    PutInt(bytes, 8, Width);
    PutInt(bytes, 12, Height);
    PutInt(bytes, 16, Extra);
    return bytes;
}

std::optional<TFormPlacement> TFormPlacement::Decode(const QByteArray& bytes) {
    if (bytes.size() != 20) return std::nullopt;
    return TFormPlacement{GetInt(bytes, 0), GetInt(bytes, 4), GetInt(bytes, 8), GetInt(bytes, 12),
                          GetInt(bytes, 16)};
}

TFormPlacement PlacementToStore(const QRect& bounds, bool maximised, int32_t extra) {
    TFormPlacement placement{bounds.x(), bounds.y(), bounds.width(), bounds.height(), extra};
    // Example: a window maximised at -8,-8 with size 1936x1056 is stored at 0,0 with size
    // 1920x1040, its overhang on every side removed.
    if (maximised) {
        placement.Width -= 2 * std::abs(placement.Left);
        placement.Height -= 2 * std::abs(placement.Top);
        placement.Left = 0;
        placement.Top = 0;
    }
    return placement;
}

void SaveFormPlacement(QWidget* form, const QString& valueName, int32_t extra) {
    // A window never shown has no place of the user's: storing its unshown
    // bounds would open it in the screen's corner next time.
    if (!form || !form->windowHandle()) return;
    TRegistryEx reg;
    if (!reg.OpenKey(QString::fromLatin1(SettingsKey), true)) return;
    const QRect bounds(form->pos(), form->size());
    bool maximised = form->isMaximized();
    // A frame that fills the screen's available area counts as maximised even when the window is
    // not in the maximised state.
    if (const QScreen* screen = form->screen())
        maximised = maximised || form->frameGeometry().size() == screen->availableGeometry().size();
    reg.WriteBinary(valueName, PlacementToStore(bounds, maximised, extra).Encode());
    reg.Flush();
}

int32_t LoadFormPlacement(QWidget* form, const QString& valueName, int32_t defaultExtra) {
    TRegistryEx reg;
    if (!form || !reg.OpenKeyReadOnly(QString::fromLatin1(SettingsKey))) return defaultExtra;
    const std::optional<QByteArray> bytes = reg.ReadBinary(valueName);
    const std::optional<TFormPlacement> placement =
        bytes ? TFormPlacement::Decode(*bytes) : std::nullopt;
    if (!placement) return defaultExtra;
    // A damaged value or a screen that is gone: fitted to the screens, or
    // the window keeps its default place.
    RestoreWindowBounds(form,
                        {placement->Left, placement->Top, placement->Width, placement->Height});
    return placement->Extra;
}
