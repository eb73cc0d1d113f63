// The shell service on a desktop: QDesktopServices for links and documents,
// QProcess for programs.
#pragma once

#include "platform/Shell.h"

class TDesktopShell final : public TShellService {
public:
    bool OpenTarget(const QString& target) override;
    bool StartProgram(const QString& program, const QStringList& arguments) override;
};
