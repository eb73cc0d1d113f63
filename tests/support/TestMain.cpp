// Main of the headless test binaries: Qt's core services (text codecs,
// locale, settings) need a QCoreApplication.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QCoreApplication::setApplicationName(QStringLiteral("Cartovane? tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
