// The shell service on a desktop: the desktop's opener for links, folders
// and documents (the toolkit's call where there is none), QProcess for
// programs.
#pragma once

#include "platform/Shell.h"

class TDesktopShell final : public TShellService {
public:
    bool OpenTarget(const QString& target) override;
    bool StartProgram(const QString& program, const QStringList& arguments) override;
};
