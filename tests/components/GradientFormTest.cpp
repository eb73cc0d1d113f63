#include "components/GradientForm.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage Paint(TGradientForm& form, bool active, QSize size = {200, 24}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    form.PaintCaption(painter, image.rect(), active);
    return image;
}

TEST(GradientFormTest, ColourTablesRoundHalvesToEven) {
    TGradientForm form;
    form.SetGradientStartColor(Qt::black);
    form.SetGradientStopColor(QColor(0, 0, 128));
    ASSERT_EQ(form.GradientColors(), 64);
    EXPECT_EQ(form.ActiveColors()[0], qRgb(0, 0, 0));
    EXPECT_EQ(form.ActiveColors()[32], qRgb(0, 0, 65));
    EXPECT_EQ(form.ActiveColors()[63], qRgb(0, 0, 128));

    // 0 to 5 in 3 steps: 2.5 rounds to 2, not 3; falling channels too.
    const std::vector<QRgb> halves = GradientTable(QColor(0, 5, 200), QColor(5, 0, 100), 3);
    EXPECT_EQ(halves, (std::vector<QRgb>{qRgb(0, 5, 200), qRgb(2, 3, 150), qRgb(5, 0, 100)}));
}

TEST(GradientFormTest, WithoutAWindowManagerToMoveItTheWindowKeepsItsTitleBar) {
    // The offscreen platform cannot move a frameless window.
    TGradientForm form;
    EXPECT_FALSE(form.OwnTitleBar());
    EXPECT_EQ(form.CaptionBand(), nullptr);
    EXPECT_FALSE(form.windowFlags() & Qt::FramelessWindowHint);
}

TEST(GradientFormTest, StepCountsOutside8To256AreIgnored) {
    TGradientForm form;
    for (const auto& [value, expected] :
         std::vector<std::pair<int, int>>{{7, 64}, {257, 64}, {8, 8}, {256, 256}, {0, 256}}) {
        form.SetGradientColors(value);
        EXPECT_EQ(form.GradientColors(), expected) << value;
    }
    // The table follows the count: its last entry is the stop colour.
    form.SetGradientStopColor(QColor(10, 20, 30));
    EXPECT_EQ(form.ActiveColors()[255], qRgb(10, 20, 30));
}

TEST(GradientFormTest, TheBarIsSolidWhereNoGradientIsWanted) {
    TGradientForm form;
    form.setWindowTitle(QStringLiteral("T"));
    form.SetGradientStartColor(Qt::black);
    form.SetGradientStopColor(QColor(0, 0, 128));
    // Always: the right end shows the stop colour, the left the start.
    QImage image = Paint(form, true);
    EXPECT_EQ(image.pixel(199, 1), qRgb(0, 0, 128));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 0));
    // While active only: an inactive bar is the solid inactive colour.
    form.SetPaintGradient(gfpActive);
    image = Paint(form, false);
    EXPECT_EQ(image.pixel(0, 1), form.InactiveCaptionColor().rgb());
    EXPECT_EQ(image.pixel(199, 1), form.InactiveCaptionColor().rgb());
    image = Paint(form, true);
    EXPECT_EQ(image.pixel(199, 1), qRgb(0, 0, 128));
    form.SetPaintGradient(gfpNever);
    EXPECT_EQ(Paint(form, true).pixel(100, 1), form.ActiveCaptionColor().rgb());
}

TEST(GradientFormTest, TheHookDrawsBeforeTheTextAndATooLongCaptionIsCut) {
    TGradientForm form;
    form.SetPaintGradient(gfpNever);
    form.setWindowTitle(QString(200, u'W'));
    QRect seen;
    form.OnCaptionPaint = [&](QPainter&, QRect& rect, bool active) {
        EXPECT_TRUE(active);
        seen = rect;
        rect.setLeft(rect.left() + 50);
        return false;
    };
    const QImage image = Paint(form, true, {300, 24});
    EXPECT_GT(seen.width(), 0);
    EXPECT_LE(seen.right(), 299);
    // The text starts past what the hook took and stops inside the bar.
    const QRgb background = form.ActiveCaptionColor().rgb();
    bool textBeforeHook = false, textAtEnd = false;
    for (int y = 0; y < 24; ++y) {
        for (int x = seen.left(); x < seen.left() + 50; ++x)
            textBeforeHook |= image.pixel(x, y) != background;
        textAtEnd |= image.pixel(299, y) != background;
    }
    EXPECT_FALSE(textBeforeHook);
    EXPECT_FALSE(textAtEnd);
}

} // namespace
