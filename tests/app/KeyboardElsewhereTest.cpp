// Work that ends while the user is in another program: none of the
// program's windows takes the keyboard back from there, whichever of them
// closes last.
#include "ProgramTest.h"

#include "components/WaitForms.h"
#include "platform/FakeDrives.h"
#include "scanner/AddDiskForm.h"
#include "scanner/DialogRunner.h"
#include "support/OtherProgram.h"
#include "support/RealWaitWindows.h"

#include <optional>

namespace {

// The user goes to another program once the scan window is active.
class TLeaveDuringTheScan final : public QObject {
public:
    // Stays empty until the scan window is first activated, and is then set once.
    std::optional<TUserInAnotherProgram> Away;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The !Away check makes only the first activation of WaitUpdateForm count; later
        // activations leave the user where they already are.
        if (event->type() == QEvent::WindowActivate && watched == WaitUpdateForm && !Away)
            Away.emplace();
        // Returning false lets every event reach its target, so the filter only watches.
        return false;
    }
};

class KeyboardElsewhere : public TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        m_waitWindows.emplace();
        TFakeDrive& drive = m_drives.Add(m_media.Path(), TDriveKind::Fixed, 5);
        drive.Drive.Label = "MEDIA";
        drive.Drive.Serial = 0x4B455953;
        drive.Space = {4096, 100000, 50000, 255};
        m_media.Write("a.txt", "a");
        m_media.Write("sub/b.txt", "b");
    }
    void TearDown() override {
        // The filter goes before Away is reset, so a late activation cannot set Away again after
        // the reset.
        qApp->removeEventFilter(&m_leave);
        m_leave.Away.reset();
        SetDialogRunner({});
        TProgramTest::TearDown();
        // The wait windows are dropped only after the base teardown, the reverse of their order in
        // SetUp.
        m_waitWindows.reset();
    }

    TFakeDriveService m_drives;
    TTestDir m_media;
    std::optional<TRealWaitWindows> m_waitWindows;
    TLeaveDuringTheScan m_leave;
};

TEST_F(KeyboardElsewhere, AScanEndingWhileTheUserIsInAnotherProgramLeavesTheKeyboardThere) {
    SetDialogRunner([this](QDialog& dialog) {
        auto& form = static_cast<TAddDiskForm&>(dialog);
        form.show();
        QApplication::processEvents();
        form.ButtonFor(m_media.Path())->click();
        form.OKBtnClick();
        // If OK left the form shown, it is rejected and 2 is returned; otherwise its own result is
        // returned.
        return form.isVisible() ? (form.reject(), 2) : form.result();
    });
    Prepare(Tree);
    qApp->installEventFilter(&m_leave);
    QTest::keyClick(m_form->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    // The scan has ended once the wait window is gone and no modal window stands, within 10
    // seconds.
    ASSERT_TRUE(
        WaitUntil([] { return !WaitUpdateForm && !QApplication::activeModalWidget(); }, 10000));
    ASSERT_TRUE(m_leave.Away) << "the scan window was never active";

    QCoreApplication::processEvents(); // an activation asked for arrives
    // The failure message reads the class name only when the check fails, so activeWindow() is not
    // null there.
    EXPECT_EQ(QApplication::activeWindow(), nullptr)
        << QApplication::activeWindow()->metaObject()->className();
}

} // namespace
