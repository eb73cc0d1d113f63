// A shell service for tests: what would be opened or started is recorded
// instead. Installs itself for its lifetime.
#pragma once

#include "platform/Shell.h"

#include <QStringList>

#include <string>
#include <utility>
#include <vector>

class TShellDouble final : public TShellService {
public:
    TShellDouble() { SetShellService(this); }
    ~TShellDouble() override { SetShellService(nullptr); }
    bool OpenTarget(const QString& target) override {
        Opened << target;
        return OpenResult;
    }
    bool StartProgram(const QString& program, const QStringList& arguments) override {
        Started.push_back({program, arguments});
        return true;
    }
    // Local paths are recorded as bytes, as they were handed over.
    bool OpenLocalPath(const std::string& path) override {
        OpenedPaths.push_back(path);
        Opened << QString::fromStdString(path);
        return OpenResult;
    }
    bool StartProgramWithFile(const QString& program, const std::string& file) override {
        StartedWithFile.push_back({program, file});
        Started.push_back({program, {QString::fromStdString(file)}});
        return true;
    }
    QStringList Opened;
    std::vector<std::string> OpenedPaths;
    std::vector<std::pair<QString, std::string>> StartedWithFile;
    std::vector<std::pair<QString, QStringList>> Started;
    bool OpenResult = true; // false: no program for the type
};
