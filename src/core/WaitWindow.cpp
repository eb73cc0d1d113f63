/*
 * Hands out the installed TWaitUI, or a do-nothing default when none is set.
 */
#include "core/WaitWindow.h"

namespace {
TWaitUI g_none;
TWaitUI* g_ui = nullptr;
} // namespace

TWaitUI& WaitUI() {
    return g_ui ? *g_ui : g_none;
}

void SetWaitUI(TWaitUI* ui) {
    g_ui = ui;
}
