/*
 * Sets the DOS attribute byte of a file through the FAT driver's ioctl, once statfs shows the file
 * lies on a vfat or msdos volume.
 */
#include "platform/FatAttributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {
constexpr long kMsdosMagic = 0x4d44; // what statfs reports for vfat and msdos
} // namespace

bool IsOnFatVolume(const std::string& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && long(info.f_type) == kMsdosMagic;
}

bool SetFatAttributes(const std::string& path, uint8_t attributes) {
    if (!IsOnFatVolume(path)) return false;
    // O_NOFOLLOW makes a symlink fail to open, so no link's target is changed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    uint32_t value = attributes;
    const bool ok = ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &value) == 0;
    ::close(fd);
    return ok;
}
