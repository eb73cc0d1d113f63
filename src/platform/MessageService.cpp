/*
 * Routes every message box and file dialog to one replaceable service. Messages() returns the
 * installed service, or a headless fallback when none is installed. MessageBox packs its arguments
 * into a request for that service. The fallback answers each box from its buttons and each file
 * dialog with false.
 */
#include "platform/MessageService.h"

namespace {

int FirstButtonResult(unsigned buttons) {
    // Buttons are checked in this order, not in bit order. For example, mbYesNoCancel gives mrYes
    // and mbAbortRetryIgnore gives mrRetry. A set with none of these bits, such as mbHelp alone or
    // 0, gives mrOk.
    static const std::pair<unsigned, int> order[] = {
        {mbOK, mrOk},         {mbYes, mrYes},           {mbRetry, mrRetry},
        {mbAbort, mrAbort},   {mbYesToAll, mrYesToAll}, {mbAll, mrAll},
        {mbNo, mrNo},         {mbIgnore, mrIgnore},     {mbNoToAll, mrNoToAll},
        {mbCancel, mrCancel},
    };
    for (const auto& [button, result] : order)
        if (buttons & button) return result;
    return mrOk;
}

class THeadlessMessages final : public TMessageService {
public:
    int Show(TMessageRequest& request) override { return FirstButtonResult(request.Buttons); }
    bool ShowFileDialog(TFileDialogRequest&) override { return false; }
};

THeadlessMessages g_headless;
TMessageService* g_service = nullptr;

} // namespace

TMessageService& Messages() {
    // The cast gives both branches the base type.
    return g_service ? *g_service : static_cast<TMessageService&>(g_headless);
}

void SetMessageService(TMessageService* service) {
    g_service = service;
}

int MessageBox(const QString& text, const QString& caption, TMsgIcon icon, unsigned buttons,
               int defaultButton) {
    TMessageRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Icon = icon;
    request.Buttons = buttons;
    request.DefaultButton = defaultButton;
    return Messages().Show(request);
}
