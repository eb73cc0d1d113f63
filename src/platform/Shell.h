// The desktop's shell: opening a link, a document or a folder with the
// application the desktop chooses, and starting a program with arguments.
// Windows call it through ShellService() so tests can put a double in its
// place; main() installs the desktop implementation (platform/gui).
#pragma once

#include <QString>
#include <QStringList>

#include <string>

class TShellService {
public:
    virtual ~TShellService() = default;
    // A web address, a "mailto:" address or a local path, opened by the
    // desktop's default handler. False when nothing could be started.
    virtual bool OpenTarget(const QString& target) = 0;
    // A program started detached with its arguments as they are: no shell
    // ever sees them, so names with spaces, "-" or quotes stay one argument.
    virtual bool StartProgram(const QString& program, const QStringList& arguments) = 0;
    // A file or folder of a medium, named by its bytes as the medium keeps
    // them (not always UTF-8), opened by the desktop's default handler.
    virtual bool OpenLocalPath(const std::string& path) = 0;
    // A program started detached with one file of a medium, named by its
    // bytes, as its only argument.
    virtual bool StartProgramWithFile(const QString& program, const std::string& file) = 0;
};

// The installed service; without one every call answers false.
TShellService& ShellService();
// Installs a service (nullptr: none). The caller keeps ownership.
void SetShellService(TShellService* service);
