// The shutting-down notice and the about box's "Used by" figure count the
// heap the process has in use: the notice shows once more than 600 kB are
// in use, and then stays painted until the exit is over.
#include "MainFormTestSupport.h"
#include "core/Utils.h"
#include "mainwindow/AboutForms.h"
#include "platform/Seams.h"

#include <QLabel>
#include <QWindow>

#include <cstdlib>
#include <cstring>

namespace {

// A heap figure the test sets.
class TFixedHeap : public THeapMeter {
public:
    size_t BytesInUse() const override { return Bytes; }
    size_t Bytes = 0;
};

class ShutdownNoticeTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
        MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
        SetHeapMeter(&m_heap);
    }
    void TearDown() override {
        SetHeapMeter(nullptr);
        FreeCloseAppForm();
        TMainFormTest::TearDown();
    }
    TFixedHeap m_heap;
};

TEST_F(ShutdownNoticeTest, TheHeapFigureFollowsWhatTheProgramAllocates) {
    SetHeapMeter(nullptr);
    const size_t before = HeapMeter().BytesInUse();
    // (The address sanitizer's allocator keeps no figure.)
    if (before == 0) GTEST_SKIP() << "the allocator reports no heap figure";
    // A process with windows holds far more than the threshold of its own.
    EXPECT_GT(before, 614400u);
    // Blocks above the mapping threshold and small ones both count.
    constexpr size_t big = 8 << 20, small = 64, smallCount = 20000;
    char* block = static_cast<char*>(malloc(big));
    ASSERT_NE(block, nullptr);
    memset(block, 1, big);
    std::vector<void*> smalls;
    for (size_t i = 0; i < smallCount; ++i)
        smalls.push_back(malloc(small));
    const size_t during = HeapMeter().BytesInUse();
    EXPECT_GE(during, before + big + smallCount * small - (1 << 20));
    free(block);
    for (void* p : smalls)
        free(p);
    EXPECT_LT(HeapMeter().BytesInUse(), during - big / 2);
}

TEST_F(ShutdownNoticeTest, TheNoticeShowsAboveTheThresholdOnly) {
    struct Case {
        size_t heap;
        int notices;
    };
    for (const Case c : {Case{614400, 0}, Case{614401, 1}, Case{64 << 20, 1}}) {
        SCOPED_TRACE(c.heap);
        if (!m_form) MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
        int notices = 0;
        MainWindowHooks().ShowShuttingDownNotice = [&notices] { ++notices; };
        m_heap.Bytes = c.heap;
        EXPECT_EQ(m_form->ShutdownNoticeNeeded(), c.notices == 1);
        m_form->close();
        EXPECT_EQ(notices, c.notices);
        MainWindowHooks().ShowShuttingDownNotice = nullptr;
        m_form.reset();
    }
}

TEST_F(ShutdownNoticeTest, TheNoticeIsShownBeforeTheCatalogsCloseAndStaysUp) {
    InstallAboutWindows();
    m_heap.Bytes = 32 << 20;
    // Seen as the notice's showing ends, before anything is freed.
    bool shown = false;
    const auto show = MainWindowHooks().ShowShuttingDownNotice;
    MainWindowHooks().ShowShuttingDownNotice = [&] {
        show();
        shown = CloseAppForm && CloseAppForm->isVisible() &&
                CloseAppForm->windowHandle()->isExposed() && m_form->Nodes.Count() == 1;
    };
    m_form->close();
    EXPECT_TRUE(shown);
    EXPECT_EQ(m_form->Nodes.Count(), 0);
    ASSERT_NE(CloseAppForm, nullptr);
    EXPECT_TRUE(CloseAppForm->isVisible()); // until the program frees it, last of all
}

TEST_F(ShutdownNoticeTest, TheAboutBoxShowsTheHeapFigureAndFollowsIt) {
    m_heap.Bytes = 3 << 20;
    TAboutDlg about(m_form.get());
    about.show();
    EXPECT_EQ(about.MyUsage->text(), FormatSize(double(3 << 20)));
    // The figure is read again at every tick of the about box's timer.
    m_heap.Bytes = 5 << 20;
    about.UpdateMemoryFigures();
    EXPECT_EQ(about.MyUsage->text(), FormatSize(double(5 << 20)));
}

} // namespace
