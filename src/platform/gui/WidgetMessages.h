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

class TWidgetMessages final : public TMessageService {
public:
    int Show(TMessageRequest& request) override;
    bool ShowFileDialog(TFileDialogRequest& request) override;
    bool ShowFontDialog(TFontDialogRequest& request) override;
    bool ShowColorDialog(TColorDialogRequest& request) override;
};

class TEventKeyState final : public QObject, public TKeyState {
public:
    TEventKeyState();
    bool EscapeDown() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_escDown = false;
    QElapsedTimer m_sincePoll;
};
