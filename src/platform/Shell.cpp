/*
 * Keeps the installed shell service behind ShellService(). With none installed, or after
 * SetShellService(nullptr), a fallback whose every call returns false stands in.
 */
#include "platform/Shell.h"

namespace {

class TNoShell final : public TShellService {
public:
    bool OpenTarget(const QString&) override { return false; }
    bool StartProgram(const QString&, const QStringList&) override { return false; }
    bool OpenLocalPath(const std::string&) override { return false; }
    bool StartProgramWithFile(const QString&, const std::string&) override { return false; }
};

TNoShell g_noShell;
// Not owned: the object must stay valid while installed.
TShellService* g_shell = nullptr;

} // namespace

TShellService& ShellService() {
    return g_shell ? *g_shell : g_noShell;
}

void SetShellService(TShellService* service) {
    g_shell = service;
}
