// Every message box, question and file dialog of the program goes through one
// service, so that tests can script the user's answers and check the texts.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

enum class TMsgIcon { None, Information, Warning, Error, Question };

// Buttons of a message box, combinable.
enum TMsgButton : unsigned {
    mbOK = 0x001,
    mbCancel = 0x002,
    mbYes = 0x004,
    mbNo = 0x008,
    mbRetry = 0x010,
    mbAbort = 0x020,
    mbIgnore = 0x040,
    mbYesToAll = 0x080,
    mbNoToAll = 0x100,
    mbAll = 0x200,
    mbHelp = 0x400,
};
constexpr unsigned mbOKCancel = mbOK | mbCancel;
constexpr unsigned mbYesNo = mbYes | mbNo;
constexpr unsigned mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr unsigned mbRetryCancel = mbRetry | mbCancel;
constexpr unsigned mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Modal results; 1 is OK and 2 Cancel, as for every dialog of the program.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

struct TMessageRequest {
    QString Text; // line breaks as "\r", as the program's texts carry them
    QString Caption;
    TMsgIcon Icon = TMsgIcon::None;
    unsigned Buttons = mbOK;
    int DefaultButton = 0;        // a TModalResult, 0 for the box's own default
    QString CheckBoxText;         // a "Don't ask again" style check box when not empty
    bool CheckBoxChecked = false; // in: initial state; out: the user's choice
};

enum class TFileDialogKind { Open, Save, Folder };

struct TFileDialogRequest {
    TFileDialogKind Kind = TFileDialogKind::Open;
    QString Title;
    QString InitialDir;
    QString FileName;   // in: proposed name; out: the chosen name (first one)
    QString Filter;     // "Catalog files (*.ctf);;All files (*)"
    QString DefaultExt; // without the dot
    bool Multiple = false;
    bool OverwritePrompt = false;
    QStringList FileNames; // out: every chosen name
};

// A font dialog: in, the font shown first; out, the font chosen. Height and
// Style as the font settings keep them (negative height: character height
// in pixels; style bits 1 bold, 2 italic, 4 underline, 8 strike-out).
struct TFontDialogRequest {
    QString Title;
    QString Name;
    int Height = 0;
    unsigned Style = 0;
};

// A colour chooser: in, the colour shown first; out, the colour chosen, as
// 0xRRGGBB.
struct TColorDialogRequest {
    QString Title;
    uint32_t Rgb = 0;
};

class TMessageService {
public:
    virtual ~TMessageService() = default;
    // Shows a message box and returns the TModalResult of the pressed button.
    virtual int Show(TMessageRequest& request) = 0;
    // Shows a file dialog; false when the user cancelled.
    virtual bool ShowFileDialog(TFileDialogRequest& request) = 0;
    // Shows a font dialog; false when the user cancelled (or no dialog can
    // be shown).
    virtual bool ShowFontDialog(TFontDialogRequest& request) {
        (void)request;
        return false;
    }
    // Shows a colour chooser; false when the user cancelled.
    virtual bool ShowColorDialog(TColorDialogRequest& request) {
        (void)request;
        return false;
    }
};

// The service in use. Without one installed, a headless default answers
// every box with its first button and every dialog with Cancel.
TMessageService& Messages();
// Installs a service (not owned); nullptr restores the default.
void SetMessageService(TMessageService* service);

// Shorthand for the common case.
int MessageBox(const QString& text, const QString& caption, TMsgIcon icon, unsigned buttons = mbOK,
               int defaultButton = 0);
