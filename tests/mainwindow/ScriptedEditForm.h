// Answers the name-entry dialog while it is shown modally, the way the user
// would: types the text and presses OK, or presses Cancel. Records what the
// dialog showed.
#pragma once

#include "mainwindow/EditForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <optional>
#include <vector>

class TScriptedEditForm {
public:
    struct TShown {
        QString Caption, Prompt, Text;
    };

    // The dialog made here goes with this object: the next test gets a
    // fresh one, with no text, title or place left from this one.
    TScriptedEditForm() : m_made(!EditForm) {
        EnsureEditForm();
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    }
    ~TScriptedEditForm() {
        m_timer.stop();
        if (m_made) delete EditForm;
    }

    // nullopt: Cancel; a text: typed over the proposal, then OK.
    void Answer(std::optional<QString> text) {
        Queue({text ? Type : Cancel, text.value_or(QString())});
    }
    // OK on the proposed text.
    void AcceptProposal() { Queue({Keep, QString()}); }

    const std::vector<TShown>& Shown() const { return m_shown; }
    size_t Pending() const { return m_answers.size(); }

private:
    enum TKind { Cancel, Type, Keep };
    struct TAnswer {
        TKind Kind;
        QString Text;
    };
    void Queue(TAnswer answer) {
        m_answers.push_back(std::move(answer));
        m_timer.start();
    }
    void Poll() {
        if (!EditForm || !EditForm->isVisible() || m_answers.empty()) return;
        m_shown.push_back(
            {EditForm->windowTitle(), EditForm->TextLabel->text(), EditForm->TextEdit->text()});
        const TAnswer answer = m_answers.front();
        m_answers.pop_front();
        if (m_answers.empty()) m_timer.stop();
        if (answer.Kind == Cancel) {
            EditForm->CancelButton->click();
            return;
        }
        if (answer.Kind == Type) EditForm->TextEdit->setText(answer.Text);
        EditForm->OKButton->click();
    }

    const bool m_made;
    QTimer m_timer;
    std::deque<TAnswer> m_answers;
    std::vector<TShown> m_shown;
};
