// Shared body of the archive fuzz targets: the input becomes a file in a
// private temporary folder (the readers work on files), is detected, and
// listed when its kind belongs to the target's family.
#pragma once

#include "FuzzFolder.h"
#include "archive/ZipTV.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Lists the input when detection puts it in the family; any E_RAISE is a
// proper outcome, everything else (crash, hang, sanitizer report) is not.
inline int FuzzArchive(const uint8_t* data, size_t size, const char* fileName,
                       bool (*family)(TArcType)) {
    const std::string path = (FuzzFolder() / fileName).string();
    if (!WriteFuzzFile(path, data, size)) return 0;
    TZipTV tv;
    tv.Loaded();
    uint64_t sink = 0;
    tv.OnRead = [&](TZipTV& t, int64_t offset, int num) {
        sink += t.UnpackedSize + t.PackedSize + t.CRC + t.FileName.size() + t.FileComment.size() +
                static_cast<uint64_t>(offset) + static_cast<uint64_t>(num);
    };
    tv.OnError = [&](TZipCommon&, const std::string& fn, const std::string& vol, int code) {
        sink += fn.size() + vol.size() + static_cast<uint64_t>(code);
    };
    tv.SetArchiveFile(path);
    if (family && !family(tv.ArcType())) return 0;
    try {
        tv.Activate();
    } catch (const E_RAISE&) {
    }
    (void)sink;
    return 0;
}
