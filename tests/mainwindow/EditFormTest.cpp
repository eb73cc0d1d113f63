/*
 * Checks that the name dialog shows the given caption, prompt and proposed text, returns the
 * trimmed answer or nullopt when cancelled, and shows markup in its label as plain text. The
 * second test checks that a name of only spaces disables OK, and that Enter on it does nothing.
 */
#include "mainwindow/EditForm.h"
#include "ScriptedEditForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(EditForm, ShowsCaptionPromptAndTextAndReturnsTheTrimmedName) {
    TScriptedEditForm script;
    // The scripted answer has spaces on both sides, so Execute must trim "  Music  " to "Music".
    script.Answer(QString("  Music  "));
    EXPECT_EQ(EditForm->Execute("New Catalog", "Enter a name for the new catalog:", "Catalog1"),
              QString("Music"));
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].Caption, "New Catalog");
    EXPECT_EQ(script.Shown()[0].Prompt, "Enter a name for the new catalog:");
    EXPECT_EQ(script.Shown()[0].Text, "Catalog1");

    script.AcceptProposal();
    EXPECT_EQ(EditForm->Execute("Rename Disk", "Rename disk \"<b>A</b>\" to:", "<b>A</b>"),
              QString("<b>A</b>"));
    // The proposal "<b>A</b>" comes back unchanged, and the label stays plain text so the tags
    // show literally.
    EXPECT_EQ(EditForm->TextLabel->textFormat(), Qt::PlainText);

    script.Answer(std::nullopt);
    EXPECT_EQ(EditForm->Execute("New Catalog", "x", "Catalog2"), std::nullopt);
}

TEST(EditForm, BlankNamesCannotBeAccepted) {
    TEditForm form;
    form.TextEdit->setText("   ");
    EXPECT_FALSE(form.OKButton->isEnabled());
    // accept() with a blank name leaves result() at 0, as if the dialog were never accepted.
    form.accept(); // Enter on a blank name does nothing
    EXPECT_EQ(form.result(), 0);
    form.TextEdit->setText(" a");
    EXPECT_TRUE(form.OKButton->isEnabled());
    EXPECT_TRUE(form.OKButton->isDefault());
    EXPECT_EQ(form.TextEdit->maxLength(), TEditForm::MaxNameLength);
}
