/*
 * Implements the scripted message service: construction installs it through SetMessageService, and
 * destruction installs null in its place. Each queuing call (Answer, AnswerFile, CancelFile and
 * the like) adds one answer, and the matching Show method takes answers first in, first out. Every
 * request is recorded before it is answered, so the recorded lists keep the order of the calls
 * even after the script has run out. Answers must be queued before the code under test shows the
 * box or dialog they are for.
 */
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

TScriptedMessages::TScriptedMessages() {
    m_previous = &Messages();
    SetMessageService(this);
}

TScriptedMessages::~TScriptedMessages() {
    SetMessageService(nullptr);
}

void TScriptedMessages::Answer(int modalResult, bool checkBox) {
    m_answers.push_back({modalResult, checkBox});
}

void TScriptedMessages::AnswerFile(const QString& fileName) {
    m_files.emplace_back(true, QStringList{fileName});
}

void TScriptedMessages::AnswerFiles(const QStringList& fileNames) {
    m_files.emplace_back(true, fileNames);
}

void TScriptedMessages::CancelFile() {
    m_files.emplace_back(false, QStringList());
}

QStringList TScriptedMessages::Texts() const {
    QStringList texts;
    for (const auto& m : m_shown)
        texts << m.Text;
    return texts;
}

void TScriptedMessages::Clear() {
    m_answers.clear();
    m_files.clear();
    m_shown.clear();
    m_dialogs.clear();
}

// Answers in this order: passed to Boxes when set, else the oldest queued answer with its check
// box state, else Fallback, else a test failure answered with Cancel if the box offers it and Ok
// otherwise.
int TScriptedMessages::Show(TMessageRequest& request) {
    m_shown.push_back(request);
    if (Boxes) return Boxes->Show(request);
    if (!m_answers.empty()) {
        const TAnswer a = m_answers.front();
        m_answers.pop_front();
        request.CheckBoxChecked = a.Check;
        return a.Result;
    }
    if (Fallback) return Fallback(request);
    ADD_FAILURE() << "Unexpected message box: " << request.Caption.toStdString() << ": "
                  << request.Text.toStdString();
    return (request.Buttons & mbCancel) ? mrCancel : mrOk;
}

bool TScriptedMessages::ShowFileDialog(TFileDialogRequest& request) {
    m_dialogs.push_back(request);
    if (m_files.empty()) {
        ADD_FAILURE() << "Unexpected file dialog: " << request.Title.toStdString();
        return false;
    }
    // An empty AnswerFiles list still reports success, with an empty FileName taken from value(0).
    auto [ok, names] = m_files.front();
    m_files.pop_front();
    if (!ok) return false;
    request.FileName = names.value(0);
    request.FileNames = names;
    return true;
}

void TScriptedMessages::AnswerFont(const TFontDialogRequest& font) { m_fonts.push_back(font); }

bool TScriptedMessages::ShowFontDialog(TFontDialogRequest& request) {
    m_fontDialogs.push_back(request);
    if (m_fonts.empty()) return false;
    const TFontDialogRequest answer = m_fonts.front();
    m_fonts.pop_front();
    request.Name = answer.Name;
    request.Height = answer.Height;
    request.Style = answer.Style;
    return true;
}

void TScriptedMessages::AnswerColor(uint32_t rgb) {
    m_colors.push_back(rgb);
}

bool TScriptedMessages::ShowColorDialog(TColorDialogRequest& request) {
    m_colorDialogs.push_back(request);
    if (m_colors.empty()) return false;
    request.Rgb = m_colors.front();
    m_colors.pop_front();
    return true;
}
