// The properties dialog keeps its one size (it is among the fixed dialogs
// of the dialog-frame tests): a maximise asked for all the same, by a window
// manager or a stored state, leaves it as it was, also when it opens again.
#include "mainwindow/PropertiesForm.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(PropertiesForm, AMaximiseLeavesItsSize) {
    TPropertiesForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QSize size = form.size();
    form.showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), size);
    EXPECT_FALSE(form.isMaximized());
    // Shown again, as the program shows it for the next item.
    form.hide();
    form.show();
    EXPECT_EQ(form.size(), size);
    EXPECT_FALSE(form.isMaximized());
}
