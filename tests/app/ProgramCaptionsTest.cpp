// Window titles are the program's own: the window system adds to each title
// the application display name when one is set, so the program sets none.
#include "app/ProgramWindows.h"
#include "mainwindow/AboutForms.h"
#include "mainwindow/PropertiesForm.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The names the test process started with, back when the test ends.
class TIdentityScope {
public:
    ~TIdentityScope() {
        QCoreApplication::setOrganizationName(m_organization);
        QCoreApplication::setApplicationName(m_application);
    }

private:
    QString m_organization = QCoreApplication::organizationName();
    QString m_application = QCoreApplication::applicationName();
};

TEST(ProgramCaptions, NoNameIsAddedToTheWindowTitles) {
    const TIdentityScope scope;
    SetProgramIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Cartovane?"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Vantorelle"));
    // A display name set on its own would stay when the name changes; none
    // is set, so the window system has nothing to append.
    QCoreApplication::setApplicationName(QStringLiteral("renamed"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("renamed"));

    TAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Cartovane? v1.0 RC1"));
    TPropertiesForm properties;
    EXPECT_EQ(properties.windowTitle(), QStringLiteral("Properties"));
}

} // namespace
