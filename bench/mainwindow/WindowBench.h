// What the benchmarks of the program's windows share: the settings, data
// and configuration folders in a private temporary folder, so that a run
// neither reads nor changes the user's own.
#pragma once

#include "platform/Registry.h"

#include <QFile>
#include <QTemporaryDir>

inline void UsePrivateSettings(const QTemporaryDir& dir) {
    SetRegistryFile(dir.filePath("registry.conf"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
}
