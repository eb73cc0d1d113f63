/*
 * Loads and saves where each of a form's toolbars sits, through read and write callbacks, so that
 * any store can hold the values; the registry functions at the end supply those callbacks over a
 * TRegistryEx. Loading raises every dock's DisableArrangeToolbars counter first, then reads each
 * named toolbar's section, limits the numbers it finds, and docks or floats the toolbar. Only
 * after that are the counters lowered and each dock arranged once. Saving first brings each
 * toolbar's row and offset up to date from the live layout and then writes them.
 */
#include "components/ToolbarPositions.h"

#include "components/Toolbars.h"
#include "platform/Registry.h"
#include "platform/gui/WindowPlaces.h"

#include <QMainWindow>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Limits of what a stored position may ask for. Rows close up anyway, but a
// row number in the millions must not cost anything; an offset along a dock
// or a wrap width beyond every screen means nothing.
constexpr int32_t MaxDockRow = 255;
constexpr int32_t MaxCoordinate = 1 << 20;

const QString NilDock = QStringLiteral("nil");

// The union of all screen areas; with no screens at all a 1024×768 rectangle stands in so that the
// limits below still have a size.
QRect ScreensBounds() {
    QRect all;
    for (const QRect& area : ScreenAreas())
        all = all.united(area);
    return all.isEmpty() ? QRect(0, 0, 1024, 768) : all;
}

// The longest line a dock or a floating toolbar can have on these screens.
int32_t LongestLine() {
    const QRect screens = ScreensBounds();
    return std::max(screens.width(), screens.height());
}

// The stored floating rectangle, or nothing when it cannot be used (no
// size, or a negative one). Coordinates far off every screen are brought
// near them here and onto a screen when the toolbar floats; the size is
// the toolbar's own anyway.
std::optional<QRect> StoredFloatingRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Compared in 64 bits because right minus left can overflow int32 (for example, right at the
    // int32 maximum and left at the int32 minimum). Equal edges, such as the all-zero values
    // written for an empty rectangle, give no rectangle.
    if (qint64(right) <= qint64(left) || qint64(bottom) <= qint64(top)) return std::nullopt;
    auto coordinate = [](int32_t v) { return std::clamp(v, -MaxCoordinate, MaxCoordinate); };
    const QRect screens = ScreensBounds();
    // With 1920-pixel-wide screens, a stored width of 5000 becomes 1920.
    const int width = int(std::clamp<qint64>(qint64(right) - left, 1, screens.width()));
    const int height = int(std::clamp<qint64>(qint64(bottom) - top, 1, screens.height()));
    return QRect(coordinate(left), coordinate(top), width, height);
}

} // namespace

// " 42 " gives 42 and "0x1F" gives 31; a bare "0x", "-0x10" or 3000000000 gives defaultValue.
int32_t ParseStoredInt(const QString& text, int32_t defaultValue) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    qlonglong value = 0;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = trimmed.mid(2).toLongLong(&ok, 16);
    else
        value = trimmed.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return defaultValue;
    return int32_t(value);
}

void CustomLoadToolbarPositions(QWidget* form, const TReadIntProc& readInt,
                                const TReadStringProc& readString) {
    const QList<TDock97*> docks = FormDocks(form);
    // While a counter is raised ArrangeToolbars returns at once, so SetDockedTo does not lay a
    // dock out again after each toolbar while other toolbars' rows are still unread.
    for (TDock97* dock : docks)
        ++dock->DisableArrangeToolbars;
    for (TToolbar97* bar : FormToolbars(form)) {
        const QString section = bar->objectName();
        if (section.isEmpty()) continue; // every window names its toolbars
        // Visibility is applied even when the section has no dock value.
        bar->setVisible(readInt(section, QStringLiteral("Visible"), bar->Visible() ? 1 : 0) != 0);
        const QString dockName = readString(section, QStringLiteral("DockedTo"), QString());
        if (dockName.isEmpty()) continue;
        TDock97* dock = nullptr;
        // "nil" marks a floating toolbar: dock stays null.
        if (dockName != NilDock) {
            for (TDock97* candidate : docks)
                if (candidate->objectName() == dockName) dock = candidate;
            if (!dock || !dock->AllowDrag) continue;
        }
        const std::optional<QRect> rect =
            StoredFloatingRect(readInt(section, QStringLiteral("FloatLeft"), 0),
                               readInt(section, QStringLiteral("FloatTop"), 0),
                               readInt(section, QStringLiteral("FloatRight"), 0),
                               readInt(section, QStringLiteral("FloatBottom"), 0));
        // Floating with no place to float at: the designed place stays.
        if (!dock && !rect) continue;
        const int32_t longest = LongestLine();
        bar->DockRow =
            std::clamp(readInt(section, QStringLiteral("DockRow"), bar->DockRow), 0, MaxDockRow);
        // The lower limit of -8 is the offset that ToggleDocking uses to mean "before every
        // toolbar of row 0".
        bar->DockPos =
            std::clamp(readInt(section, QStringLiteral("DockPos"), bar->DockPos), -8, longest);
        bar->FloatRightX =
            std::clamp(readInt(section, QStringLiteral("FloatRightX"), 0), 0, longest);
        // A missing rectangle is possible here only for a docked toolbar, which keeps its old
        // floating place.
        if (rect) bar->FloatingRect = *rect;
        if (dock) {
            bar->SetDockedTo(dock);
        } else {
            bar->SetDockedTo(nullptr);
            // MoveOnScreen does nothing while the form is hidden; the window is brought onto a
            // screen when it shows.
            bar->MoveOnScreen(false);
        }
    }
    // A counter is only lowered when it is above zero, so it never goes negative.
    for (auto it = docks.rbegin(); it != docks.rend(); ++it)
        if ((*it)->DisableArrangeToolbars > 0) --(*it)->DisableArrangeToolbars;
    for (TDock97* dock : docks)
        dock->ArrangeToolbars();
}

void CustomSaveToolbarPositions(QWidget* form, const TWriteIntProc& writeInt,
                                const TWriteStringProc& writeString) {
    for (TToolbar97* bar : FormToolbars(form)) {
        const QString section = bar->objectName();
        if (section.isEmpty()) continue;
        writeInt(section, QStringLiteral("Visible"), bar->Visible() ? 1 : 0);
        TDock97* dock = bar->DockedTo();
        // Only Visible is written for such a toolbar, so loading finds no dock name and leaves it
        // in place.
        if (dock && !dock->AllowDrag) continue; // the designed dock stays
        // Synced first, so that DockRow and DockPos describe the current layout rather than the
        // last values assigned to them.
        bar->SyncFromLayout();
        writeString(section, QStringLiteral("DockedTo"), dock ? dock->objectName() : NilDock);
        writeInt(section, QStringLiteral("DockRow"), bar->DockRow);
        writeInt(section, QStringLiteral("DockPos"), bar->DockPos);
        const QRect rect = bar->FloatingRect;
        // An empty rectangle is written as four zeros, which loading reads as no rectangle.
        const bool empty = rect.isEmpty();
        writeInt(section, QStringLiteral("FloatLeft"), empty ? 0 : rect.left());
        writeInt(section, QStringLiteral("FloatTop"), empty ? 0 : rect.top());
        // The exclusive right edge is written: left 100 with width 200 stores 300, and loading
        // computes 300 - 100 = 200.
        writeInt(section, QStringLiteral("FloatRight"), empty ? 0 : rect.left() + rect.width());
        writeInt(section, QStringLiteral("FloatBottom"), empty ? 0 : rect.top() + rect.height());
        writeInt(section, QStringLiteral("FloatRightX"), bar->FloatRightX);
    }
}

void RegLoadToolbarPositions(QWidget* form, const QString& baseKey) {
    TRegistryEx reg;
    // The separator is added only when it is missing, so each section is always one level below
    // baseKey.
    const QString base = baseKey.endsWith(u'\\') ? baseKey : baseKey + u'\\';
    auto readString = [&](const QString& section, const QString& name,
                          const QString& defaultValue) {
        // The key is opened again for every value; a section with no key yields the default.
        if (!reg.OpenKeyReadOnly(base + section)) return defaultValue;
        return reg.ReadString(name).value_or(defaultValue);
    };
    auto readInt = [&](const QString& section, const QString& name, int32_t defaultValue) {
        if (!reg.OpenKeyReadOnly(base + section)) return defaultValue;
        // An integer value is taken as it is; a string value goes through ParseStoredInt.
        if (const std::optional<int32_t> number = reg.ReadInteger(name)) return *number;
        const std::optional<QString> text = reg.ReadString(name);
        return text ? ParseStoredInt(*text, defaultValue) : defaultValue;
    };
    CustomLoadToolbarPositions(form, readInt, readString);
}

void RegSaveToolbarPositions(QWidget* form, const QString& baseKey) {
    TRegistryEx reg;
    const QString base = baseKey.endsWith(u'\\') ? baseKey : baseKey + u'\\';
    auto writeString = [&](const QString& section, const QString& name, const QString& value) {
        if (reg.OpenKey(base + section, true)) reg.WriteString(name, value);
    };
    auto writeInt = [&](const QString& section, const QString& name, int32_t value) {
        // Numbers are stored as decimal text, which the reader parses back.
        writeString(section, name, QString::number(value));
    };
    CustomSaveToolbarPositions(form, writeInt, writeString);
    // Flushed once, after every toolbar has been written.
    reg.Flush();
}
