/*
 * Helpers the windows share over plain Qt widgets: shortcuts that click buttons, sizing of buttons
 * numbered by their "Tag" property, hit-testing a screen point, the status-bar font, a one-colour
 * glyph mask, and conversion between a stored font setting and a QFont. SettingFromFont stores a
 * negative pixel height, which FontFromSetting reads back as a character height.
 */
#include "components/WidgetUtils.h"

#include "settings/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

void BindButtonKeys(QWidget* window,
                    std::initializer_list<std::pair<QKeySequence, QAbstractButton*>> keys) {
    // Each shortcut is parented to window and so lives as long as it. The button is the
    // connection's context, so the connection goes if the button is destroyed first.
    for (const auto& [key, button] : keys) {
        auto* shortcut = new QShortcut(key, window);
        // WindowShortcut fires while the window is active, whichever child has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button = button] {
            if (button->isEnabled()) button->click();
        });
    }
}

int ApplyButtonSettings(QWidget* container, int buttonSizeBar, bool oldButtons) {
    if (!container) return 0;
    // Worked example: buttonSizeBar 3 gives 3 * 2 + 21 = 27 pixels square.
    const int size = buttonSizeBar * 2 + 21;
    const QList<QWidget*> children =
        container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    int sized = 0;
    // Every child is scanned again for each n, and the first match in child order wins. A tag such
    // as 200, or a negative tag, never has a remainder from 1 up, so it is never reached.
    for (int n = 1;; ++n) {
        QWidget* found = nullptr;
        for (QWidget* child : children) {
            bool ok = false;
            const int tag = child->property("Tag").toInt(&ok);
            if (ok && tag % 100 == n) {
                found = child;
                break;
            }
        }
        if (!found) return sized;
        // A found widget that is not a button still moves the numbering on. With tags 101, 102 on
        // a separator, and 103, two buttons are sized.
        if (auto* button = qobject_cast<QAbstractButton*>(found)) {
            button->setFixedSize(size, size);
            if (auto* tool = qobject_cast<QToolButton*>(button))
                tool->setAutoRaise(!oldButtons);
            else if (auto* push = qobject_cast<QPushButton*>(button))
                push->setFlat(!oldButtons);
            ++sized;
        }
    }
}

QWidget* FindControlAt(QWidget* container, const QPoint& screenPoint) {
    if (!container) return nullptr;
    const QPoint local = container->mapFromGlobal(screenPoint);
    // Without this test a point outside would return the container, because childAt gives nullptr
    // there.
    if (!container->rect().contains(local)) return nullptr;
    QWidget* child = container->childAt(local);
    return child ? child : container;
}

void SetupStatusFont(QFont& font) {
    const QFont status = QApplication::font("QStatusBar");
    font.setFamilies(status.families());
    // A font set in pixels reports a point size of -1, so the pixel size is taken instead.
    if (status.pointSizeF() > 0)
        font.setPointSizeF(status.pointSizeF());
    else if (status.pixelSize() > 0)
        font.setPixelSize(status.pixelSize());
    font.setItalic(status.italic());
    font.setBold(status.weight() > QFont::Medium);
}

QPixmap MakeMaskedBitmap(const QIcon& icon, const QColor& color, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
    }
    const QRgb paint = color.rgba();
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (line[x] | 0xFF000000u) == white ? qRgba(0, 0, 0, 0) : paint;
    }
    return QPixmap::fromImage(image);
}

bool CheckPrinterInstalled(bool warn) {
    (void)warn;
    return true;
}

QFont FontFromSetting(const TFontSetting& setting) {
    QFont font;
    if (!setting.Name.isEmpty()) font.setFamily(setting.Name);
    // Worked example: 20 gives 16 pixels, -12 gives 12 pixels, and 1 gives 1 because 4 / 5
    // truncates to 0.
    const int height = std::clamp(setting.Height, -MaxFontHeight, MaxFontHeight);
    if (height < 0)
        font.setPixelSize(-height);
    else if (height > 0)
        // A cell height holds the leading too: about a fifth of it.
        font.setPixelSize(std::max(1, height * 4 / 5));
    font.setBold(setting.Style & fsBold);
    font.setItalic(setting.Style & fsItalic);
    font.setUnderline(setting.Style & fsUnderline);
    font.setStrikeOut(setting.Style & fsStrikeOut);
    return font;
}

TFontSetting SettingFromFont(const QFont& font) {
    TFontSetting setting;
    setting.UseCustom = 1;
    setting.Name = font.family();
    int pixels = font.pixelSize();
    // A font sized in points has a pixel size of -1, so the size QFontInfo resolves is stored.
    if (pixels <= 0) pixels = QFontInfo(font).pixelSize();
    setting.Height = -pixels;
    setting.Style = uint8_t((font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                            (font.underline() ? fsUnderline : 0) |
                            (font.strikeOut() ? fsStrikeOut : 0));
    return setting;
}
