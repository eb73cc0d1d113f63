/*
 * Tests the message service two ways. With a TScriptedMessages alive, Messages() returns the
 * queued answer, fills in the check box as scripted and records each request it shows. Without
 * one, message boxes answer their first button and file dialogs return false.
 */
#include "platform/MessageService.h"
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

TEST(MessageService, ScriptedAnswersAndRecords) {
    TScriptedMessages messages;
    // Queues mrNo, with the check box ticked, for the next message box.
    messages.Answer(mrNo, true);
    TMessageRequest r;
    r.Text = QStringLiteral("Line one\rLine two");
    r.Caption = QStringLiteral("Cancel sort");
    r.Icon = TMsgIcon::Question;
    r.Buttons = mbYesNo;
    r.CheckBoxText = QStringLiteral("Don't ask again");
    EXPECT_EQ(Messages().Show(r), mrNo);
    EXPECT_TRUE(r.CheckBoxChecked);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Cancel sort");
    EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Question);

    // The path the next file dialog returns, which ends up in the request's FileName.
    messages.AnswerFile(QStringLiteral("/tmp/x.ctf"));
    TFileDialogRequest f;
    EXPECT_TRUE(Messages().ShowFileDialog(f));
    EXPECT_EQ(f.FileName, "/tmp/x.ctf");
}

TEST(MessageService, HeadlessDefaultAnswersFirstButton) {
    EXPECT_EQ(MessageBox("x", "y", TMsgIcon::Warning, mbYesNoCancel), mrYes);
    EXPECT_EQ(MessageBox("x", "y", TMsgIcon::Warning, mbRetryCancel), mrRetry);
    TFileDialogRequest f;
    EXPECT_FALSE(Messages().ShowFileDialog(f));
}
