/*
 * Keeps one process-wide runner; RunModal hands each dialog to it, or to exec() while it is empty.
 */
#include "scanner/DialogRunner.h"

#include <QDialog>

namespace {

TDialogRunner& Runner() {
    static TDialogRunner runner;
    return runner;
}

} // namespace

int RunModal(QDialog& dialog) {
    if (Runner()) return Runner()(dialog);
    return dialog.exec();
}

void SetDialogRunner(TDialogRunner runner) {
    Runner() = std::move(runner);
}
