#include "archive/ArcFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t WindowSize = 64 * 1024;
}

TArcFile::~TArcFile() {
    Close();
}

bool TArcFile::Open(const std::string& name) {
    Close();
    // Non-blocking, so that a FIFO or device named like an archive cannot
    // stall the open; only regular files are read.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_name = name;
    m_size = st.st_size;
    m_windowStart = 0;
    m_windowCount = 0;
    return true;
}

void TArcFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_windowCount = 0;
    m_windowStart = 0;
}

size_t TArcFile::ReadAt(int64_t offset, void* dest, size_t count) {
    if (m_fd < 0 || offset < 0 || offset >= m_size || count == 0) return 0;
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), m_size - offset));
    auto out = static_cast<uint8_t*>(dest);

    // Large reads bypass the window.
    if (count >= WindowSize) {
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::pread(m_fd, out + done, count - done, offset + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    if (offset < m_windowStart || offset + static_cast<int64_t>(count) >
                                      m_windowStart + static_cast<int64_t>(m_windowCount)) {
        m_window.resize(WindowSize);
        m_windowStart = offset;
        m_windowCount = 0;
        while (m_windowCount < WindowSize) {
            ssize_t n = ::pread(m_fd, m_window.data() + m_windowCount, WindowSize - m_windowCount,
                                m_windowStart + m_windowCount);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            m_windowCount += static_cast<size_t>(n);
        }
    }
    size_t avail = static_cast<size_t>(m_windowStart + m_windowCount - offset);
    if (offset < m_windowStart) return 0;
    size_t n = std::min(count, avail);
    std::memcpy(out, m_window.data() + (offset - m_windowStart), n);
    return n;
}
