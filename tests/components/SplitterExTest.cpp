/*
 * Tests for TSplitterEx across live and deferred dragging and both orientations: drags stop at the
 * 30-pixel minimum, Esc cancels a drag yet still reports a move, a shrinking window keeps the
 * minimum, and the handle stays thin without taking clicks meant for the panes. TTwoPanes builds
 * the splitter. Its Drag presses and moves but does not release, so a test can look at the sizes
 * mid-drag or send Esc before calling Release.
 */
#include "components/SplitterEx.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two panes side by side in a 400-pixel splitter, the left one 150 wide.
struct TTwoPanes {
    std::unique_ptr<TSplitterEx> splitter;
    TSplitterExHandle* handle = nullptr;
    int moved = 0;

    TTwoPanes(bool live, Qt::Orientation orientation = Qt::Horizontal)
        : splitter(std::make_unique<TSplitterEx>(orientation)) {
        splitter->addWidget(new QWidget);
        splitter->addWidget(new QWidget);
        splitter->SetMinSize(30);
        splitter->setHandleWidth(2);
        splitter->SetDragUpdate(live);
        // Counts every report of a move; the tests expect one per drag, cancelled drags included.
        splitter->OnMoved = [this] { ++moved; };
        // 402 is the two panes of 150 and 250 plus the 2-pixel handle.
        splitter->resize(orientation == Qt::Horizontal ? QSize(402, 200) : QSize(200, 402));
        splitter->show();
        // Lets the show be processed before the sizes are set.
        QApplication::processEvents();
        splitter->setSizes({150, 250});
        // Handle 1 sits between panes 0 and 1; the cast relies on TSplitterEx making
        // TSplitterExHandle handles.
        handle = static_cast<TSplitterExHandle*>(splitter->handle(1));
    }
    // Presses the handle's middle and moves the pointer by delta.
    void Drag(int delta) {
        const QPoint start = handle->rect().center();
        const QPoint step =
            splitter->orientation() == Qt::Horizontal ? QPoint(delta, 0) : QPoint(0, delta);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + step);
    }
    void Release() { QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center()); }
};

} // namespace

TEST(SplitterEx, DragsStopAtTheMinimumOnBothSides) {
    for (const bool live : {false, true}) {
        for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            TTwoPanes panes(live, orientation);
            panes.Drag(-1000);
            panes.Release();
            // A 1000-pixel pull far past the edge stops at the minimum set above.
            EXPECT_EQ(panes.splitter->sizes().first(), 30) << live;
            EXPECT_EQ(panes.moved, 1);

            panes.Drag(+1000);
            panes.Release();
            EXPECT_EQ(panes.splitter->sizes().last(), 30) << live;

            // After the two clamped drags the sizes are 370 and 30, so the 70-pixel drag should
            // give 300 and 100.
            const QList<int> before = panes.splitter->sizes();
            panes.Drag(-70);
            panes.Release();
            EXPECT_EQ(panes.splitter->sizes(), QList<int>({before[0] - 70, before[1] + 70}))
                << live;
            EXPECT_EQ(panes.moved, 3);
        }
    }
}

TEST(SplitterEx, EscDuringADragRestoresTheSizesAndStillReportsTheMove) {
    for (const bool live : {false, true}) {
        TTwoPanes panes(live);
        const QList<int> before = panes.splitter->sizes();
        panes.Drag(120);
        // Only a live drag resizes while moving; a deferred one waits for the release.
        if (live) {
            EXPECT_NE(panes.splitter->sizes(), before) << "live drags resize at once";
        }
        QTest::keyClick(panes.handle, Qt::Key_Escape);
        EXPECT_FALSE(panes.handle->Dragging());
        EXPECT_EQ(panes.splitter->sizes(), before) << live;
        EXPECT_EQ(panes.moved, 1);
        // The release after Esc applies nothing.
        panes.Release();
        EXPECT_EQ(panes.splitter->sizes(), before);
        EXPECT_EQ(panes.moved, 1);
        // Resizing the window still re-lays the panes out.
        panes.splitter->resize(602, 200);
        QApplication::processEvents();
        const QList<int> sizes = panes.splitter->sizes();
        // 602 less the 2-pixel handle leaves 600 for the panes.
        EXPECT_EQ(sizes[0] + sizes[1], 600);
    }
}

TEST(SplitterEx, PanesKeepTheMinimumWhenTheWindowShrinks) {
    TTwoPanes panes(true);
    // 40 pixels cannot hold two 30-pixel panes and the handle, yet neither pane may drop below 30.
    panes.splitter->resize(40, 200);
    QApplication::processEvents();
    for (const int size : panes.splitter->sizes())
        EXPECT_GE(size, 30);
}

TEST(SplitterEx, HandleKeepsItsWidthAndLeavesThePanesTheirClicks) {
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        TTwoPanes panes(true, orientation);
        const bool horizontal = orientation == Qt::Horizontal;
        const QRect bar = panes.handle->geometry();
        // The toolkit may widen the 2-pixel bar by a pixel or two for grabbing.
        EXPECT_LE(horizontal ? bar.width() : bar.height(), 6);
        // A click just past the handle lands in the pane, not on the handle.
        QWidget* second = panes.splitter->widget(1);
        const QPoint inside =
            second->geometry().topLeft() + (horizontal ? QPoint(3, 50) : QPoint(50, 3));
        EXPECT_EQ(panes.splitter->childAt(inside), second);
    }
}
