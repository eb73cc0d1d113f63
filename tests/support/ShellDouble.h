// A shell service for tests: what would be opened or started is recorded
// instead. Installs itself for its lifetime.
#pragma once

#include "platform/Shell.h"

#include <QStringList>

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
    QStringList Opened;
    std::vector<std::pair<QString, QStringList>> Started;
    bool OpenResult = true; // false: no program for the type
};
