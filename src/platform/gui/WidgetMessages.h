// The message service as real dialogs, and the Esc key state read from the
// event stream. Installed by main() and by tests that want real windows.
#pragma once

#include "platform/MessageService.h"
#include "platform/Seams.h"

#include <QElapsedTimer>
#include <QObject>

// A window with this property set (the progress windows) is never the
// parent of a message box: the box goes over the window the user works in.
inline constexpr const char* NoMessageParentProperty = "noMessageParent";
// A window with this property set (the progress windows, with their Cancel
// buttons) takes input while long work looks for the Esc key.
inline constexpr const char* InputDuringWorkProperty = "inputDuringWork";

class TWidgetMessages final : public TMessageService {
public:
    int Show(TMessageRequest& request) override;
    bool ShowFileDialog(TFileDialogRequest& request) override;
    bool ShowFontDialog(TFontDialogRequest& request) override;
    bool ShowColorDialog(TColorDialogRequest& request) override;
};

// Esc as long work reads it. While the work looks at pending events, the
// windows get none of their input (clicks, keys, shortcuts, close requests),
// as a disabled window gets none: a handler run from inside the work would
// change what the work holds (a tree click refilling the list being sorted).
// Only progress windows (InputDuringWorkProperty) take input then.
class TEventKeyState final : public QObject, public TKeyState {
public:
    TEventKeyState();
    bool EscapeDown() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Polling() const;

    bool m_escDown = false;
    // The event-loop level of the look in progress; -1 outside one. A modal
    // window opened from inside the look runs a loop of its own and gets
    // its input.
    int m_pollLevel = -1;
    QElapsedTimer m_sincePoll;
};
