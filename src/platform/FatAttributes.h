// The DOS attribute byte of a file on a FAT volume, set through the FAT
// driver's attribute call. Other file systems have no such byte: there the
// call does nothing and says so, and nothing is renamed to stand in for it.
#pragma once

#include <cstdint>
#include <string>

// True when path lies on a FAT (vfat/msdos) file system.
bool IsOnFatVolume(const std::string& path);
// Sets the attribute byte of a file on a FAT volume. False on any other
// file system or when the driver refused.
bool SetFatAttributes(const std::string& path, uint8_t attributes);
