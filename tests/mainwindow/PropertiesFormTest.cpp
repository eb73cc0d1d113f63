// The properties dialog keeps its size: it can be neither resized nor
// maximised, so it never opens again in a size the user cannot undo.
#include "mainwindow/PropertiesForm.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(PropertiesForm, KeepsItsSize) {
    TPropertiesForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QSize size = form.size();
    EXPECT_EQ(form.minimumSize(), size);
    EXPECT_EQ(form.maximumSize(), size);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

    form.resize(size + QSize(300, 200));
    EXPECT_EQ(form.size(), size);
    form.showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), size);
    // Shown again, as the program shows it for the next item.
    form.hide();
    form.show();
    EXPECT_EQ(form.size(), size);
}
