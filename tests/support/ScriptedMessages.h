// A message service for tests: records every box and dialog and answers
// from a script. Install it for the length of a scope:
//
//     TScriptedMessages messages;          // installs itself
//     messages.Answer(mrYes);              // next box answered Yes
//     ... code under test ...
//     EXPECT_EQ(messages.Shown().at(0).Caption, "Cancel sort");
#pragma once

#include "platform/MessageService.h"
#include "support/QtPrinters.h"

#include <deque>
#include <functional>
#include <vector>

class TScriptedMessages final : public TMessageService {
public:
    TScriptedMessages();
    ~TScriptedMessages() override;

    // Queues the answer to the next message box.
    void Answer(int modalResult, bool checkBox = false);
    // Queues the answer to the next file dialog: a name, several names, or
    // cancel.
    void AnswerFile(const QString& fileName);
    void AnswerFiles(const QStringList& fileNames);
    void CancelFile();
    // Queues the answer to the next font dialog (unqueued: cancelled).
    void AnswerFont(const TFontDialogRequest& font);
    // Queues the colour (0xRRGGBB) chosen in the next colour chooser
    // (unqueued: cancelled).
    void AnswerColor(uint32_t rgb);
    // Called for boxes with no queued answer (default: fail the test and
    // answer the first button).
    std::function<int(const TMessageRequest&)> Fallback;
    // When set, every box is recorded and then shown by this service (the
    // program's real boxes, which the test answers itself); file dialogs
    // still follow the script.
    TMessageService* Boxes = nullptr;

    const std::vector<TMessageRequest>& Shown() const { return m_shown; }
    const std::vector<TFileDialogRequest>& Dialogs() const { return m_dialogs; }
    // Texts of the boxes shown so far.
    QStringList Texts() const;
    void Clear();

    int Show(TMessageRequest& request) override;
    bool ShowFileDialog(TFileDialogRequest& request) override;
    bool ShowFontDialog(TFontDialogRequest& request) override;
    const std::vector<TFontDialogRequest>& FontDialogs() const { return m_fontDialogs; }
    bool ShowColorDialog(TColorDialogRequest& request) override;
    const std::vector<TColorDialogRequest>& ColorDialogs() const { return m_colorDialogs; }

private:
    struct TAnswer {
        int Result;
        bool Check;
    };
    std::deque<TAnswer> m_answers;
    std::deque<std::pair<bool, QStringList>> m_files;
    std::vector<TMessageRequest> m_shown;
    std::vector<TFileDialogRequest> m_dialogs;
    std::deque<TFontDialogRequest> m_fonts;
    std::vector<TFontDialogRequest> m_fontDialogs;
    std::deque<uint32_t> m_colors;
    std::vector<TColorDialogRequest> m_colorDialogs;
    TMessageService* m_previous = nullptr;
};
