// The shell service on a desktop: the desktop's opener for links, folders
// and documents (the toolkit's call where there is none), QProcess for
// programs.
#pragma once

#include "platform/Shell.h"

class TDesktopShell final : public TShellService {
public:
    bool OpenTarget(const QString& target) override;
    bool StartProgram(const QString& program, const QStringList& arguments) override;
    bool OpenLocalPath(const std::string& path) override;
    bool StartProgramWithFile(const QString& program, const std::string& file) override;
};

// What the opener is handed for a local path of any bytes: a file URL with
// every byte past ASCII percent-encoded, so that no name is lost on the way.
QString LocalPathUrl(const std::string& path);
