// Main of the headless test binaries: Qt's core services (text codecs,
// locale, settings) need a QCoreApplication. The process works in a
// temporary folder of its own (PrivateTemp.h).
#include "support/PrivateTemp.h"
#include "support/SanitizerOptions.h"
#include "support/RestoredTables.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    test_process::UsePrivateTempFolder();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QCoreApplication::setApplicationName(QStringLiteral("Cartovane? tests"));
    ::testing::InitGoogleTest(&argc, argv);
    test_process::RestoreTablesAfterEachTest();
    return RUN_ALL_TESTS();
}
