// The shutting-down notice and the about box's "Used by" figure count the
// memory the catalogs and the record lists hold, not the process's heap:
// the notice shows only when closing has much to give back, and then stays
// painted until the exit is over.
#include "MainFormTestSupport.h"
#include "core/CatalogMemory.h"
#include "core/CatalogReader.h"
#include "core/Utils.h"
#include "mainwindow/AboutForms.h"

#include <QLabel>
#include <QWindow>

#include <malloc.h>

#include <vector>

namespace {

class ShutdownNoticeTest : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        WriteRevisionMarker();
        MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
        m_disk = m_form->Nodes.Item(0)->Item(0);
        LoadFileList(m_disk);
    }
    void TearDown() override {
        FreeCloseAppForm();
        TMainFormTest::TearDown();
        // The disk's list was read as one block, which frees only itself:
        // the records added after it are the test's own.
        for (TFileRecord* file : m_added)
            FreeFileRecord(file);
    }
    // Files added to the disk's list as a scan leaves them.
    void AddFiles(int count, const std::string& description = {}) {
        TFileRecord** link = &m_disk->Data->Next;
        while (*link)
            link = &(*link)->Next;
        for (int i = 0; i < count; ++i) {
            TFileRecord* file = NewFileRecord("file" + std::to_string(100000 + i) + ".txt");
            file->Node = m_disk;
            if (!description.empty()) file->Description = NewRecordText(description);
            *link = file;
            link = &file->Next;
            m_added.push_back(file);
        }
    }
    TTreeNode* m_disk = nullptr;
    std::vector<TFileRecord*> m_added;
};

TEST_F(ShutdownNoticeTest, TheCountIsWhatTheCatalogsHold) {
    const size_t before = CatalogMemoryBytes(m_form->Nodes);
    AddFiles(1000, "a description");
    EXPECT_EQ(CatalogMemoryBytes(m_form->Nodes) - before,
              1000 * (FileRecordBytes(strlen("file100000.txt")) + strlen("a description") + 1));

    // The sample catalog holds far less than the threshold, while the
    // process's heap (mostly the toolkit's and the windows' own) is far above.
    EXPECT_LT(m_form->DataBytesInUse(), 614400u);
    // (The address sanitizer's allocator reports no heap figure.)
    if (const size_t heap = mallinfo2().uordblks; heap != 0) {
        EXPECT_GT(heap, 614400u);
    }
}

TEST_F(ShutdownNoticeTest, TheNoticeShowsAboveTheThresholdOnly) {
    int notices = 0;
    MainWindowHooks().ShowShuttingDownNotice = [&notices] { ++notices; };
    // Files up to the threshold, then one more.
    const size_t perFile = FileRecordBytes(strlen("file100000.txt"));
    const size_t room = 614400 - m_form->DataBytesInUse();
    AddFiles(int(room / perFile));
    EXPECT_LE(m_form->DataBytesInUse(), 614400u);
    EXPECT_FALSE(m_form->ShutdownNoticeNeeded());
    AddFiles(1);
    EXPECT_TRUE(m_form->ShutdownNoticeNeeded());
    m_form->close();
    EXPECT_EQ(notices, 1);
}

TEST_F(ShutdownNoticeTest, ASmallCatalogClosesWithoutTheNotice) {
    int notices = 0;
    MainWindowHooks().ShowShuttingDownNotice = [&notices] { ++notices; };
    m_form->close();
    EXPECT_EQ(notices, 0);
}

TEST_F(ShutdownNoticeTest, TheNoticeIsShownBeforeTheCatalogsCloseAndStaysUp) {
    InstallAboutWindows();
    AddFiles(10000);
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

TEST_F(ShutdownNoticeTest, TheAboutBoxShowsTheSameCount) {
    AddFiles(2000);
    TAboutDlg about(m_form.get());
    about.show();
    EXPECT_EQ(about.MyUsage->text(), FormatSize(double(m_form->DataBytesInUse())));
}

} // namespace
