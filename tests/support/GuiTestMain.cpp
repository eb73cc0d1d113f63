// Main of the GUI test binaries: one QApplication on the offscreen platform
// (or the one the binary is built for, see tests/CMakeLists.txt). The
// process works in a temporary folder of its own (PrivateTemp.h).
#include "support/PrivateTemp.h"
#include "support/SanitizerOptions.h"
#include "support/RestoredTables.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#ifndef CARTOVANE_TEST_PLATFORM
#define CARTOVANE_TEST_PLATFORM "offscreen"
#endif

namespace {

// A key clicked with Ctrl held leaves the platform reporting Ctrl as held
// (the offscreen platform has no keyboard to ask): every test starts with
// no modifier held, as a user's would.
class TModifierRelease : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        QWidget none;
        QTest::keyRelease(&none, Qt::Key_Control, Qt::NoModifier);
    }
};

} // namespace

int main(int argc, char** argv) {
    test_process::UsePrivateTempFolder();
    qputenv("QT_QPA_PLATFORM", CARTOVANE_TEST_PLATFORM);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QApplication::setApplicationName(QStringLiteral("Cartovane? tests"));
    ::testing::InitGoogleTest(&argc, argv);
    test_process::RestoreTablesAfterEachTest();
    ::testing::UnitTest::GetInstance()->listeners().Append(new TModifierRelease);
    return RUN_ALL_TESTS();
}
