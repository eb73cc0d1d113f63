// Every modal dialog of the disk scanner runs through RunModal, so tests can
// answer a dialog (set its controls, press a button) without an event loop
// of its own. The program runs them with exec().
#pragma once

#include <functional>

class QDialog;

using TDialogRunner = std::function<int(QDialog& dialog)>;

// Shows dialog modally and returns its result (1 OK, 2 Cancel and the
// other modal results the dialogs use).
int RunModal(QDialog& dialog);
// Installs a runner; an empty function restores exec().
void SetDialogRunner(TDialogRunner runner);
