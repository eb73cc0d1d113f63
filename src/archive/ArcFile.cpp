#include "archive/ArcFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t WindowSize = 64 * 1024;
// The first fill at a new place: a header of any kind this reader walks
// (a TAR block is the largest), a stored name or two.
constexpr size_t FirstFill = 512;
constexpr size_t PageSize = 4096;
} // namespace

TArcFile::~TArcFile() {
    Close();
}

bool TArcFile::Open(const std::string& name, int folderFd) {
    Close();
    const char* opened = name.c_str();
    if (folderFd != AT_FDCWD) {
        const size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) opened += slash + 1;
    }
    // Non-blocking, so that a FIFO or device named like an archive cannot
    // stall the open; only regular files are read.
    int fd = ::openat(folderFd, opened, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    m_name = name;
    m_size = st.st_size;
    m_modTime = st.st_mtime;
    m_mode = st.st_mode;
    m_windowStart = 0;
    m_windowCount = 0;
    m_fillSize = FirstFill;
    m_hintOffset = -1;
    m_readCalls = 0;
    m_bytesRead = 0;
    return true;
}

void TArcFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_windowCount = 0;
    m_windowStart = 0;
    m_hintOffset = -1;
}

// Refills the window at offset with at least count bytes (count is already
// cut to the file's end); returns the bytes now in it.
size_t TArcFile::Fill(int64_t offset, size_t count) {
    size_t want;
    if (offset == m_hintOffset) {
        want = m_hintLength;
    } else if (m_windowCount > 0 && offset >= m_windowStart &&
               offset <= m_windowStart + int64_t(m_windowCount + m_fillSize)) {
        // Moving forward through nearby data: read more at once.
        m_fillSize = std::min(m_fillSize * 2, WindowSize);
        want = m_fillSize;
    } else {
        m_fillSize = FirstFill;
        want = FirstFill;
    }
    // What is left of the file within one page is read whole: one call
    // costs more than the bytes (most small archives are then read in one).
    if (m_size - offset <= int64_t(PageSize)) want = PageSize;
    m_hintOffset = -1;
    want = std::clamp(want, count, WindowSize);
    want = size_t(std::min<int64_t>(int64_t(want), m_size - offset));

    if (!m_window) m_window.reset(new uint8_t[WindowSize]);
    m_windowStart = offset;
    m_windowCount = 0;
    // The size the open handle saw bounds the read: no extra call to learn
    // that the end was reached.
    while (m_windowCount < want) {
        ssize_t n = ::pread(m_fd, m_window.get() + m_windowCount, want - m_windowCount,
                            m_windowStart + int64_t(m_windowCount));
        ++m_readCalls;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        m_windowCount += size_t(n);
        m_bytesRead += uint64_t(n);
    }
    return m_windowCount;
}

size_t TArcFile::ReadAt(int64_t offset, void* dest, size_t count) {
    if (m_fd < 0 || offset < 0 || offset >= m_size || count == 0) return 0;
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), m_size - offset));
    auto out = static_cast<uint8_t*>(dest);

    // Large reads bypass the window.
    if (count >= WindowSize) {
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::pread(m_fd, out + done, count - done, offset + int64_t(done));
            ++m_readCalls;
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
            m_bytesRead += uint64_t(n);
        }
        return done;
    }

    const bool inWindow =
        offset >= m_windowStart &&
        offset + static_cast<int64_t>(count) <= m_windowStart + static_cast<int64_t>(m_windowCount);
    if (!inWindow) Fill(offset, count);
    if (offset < m_windowStart) return 0;
    const size_t avail = static_cast<size_t>(
        std::max<int64_t>(m_windowStart + static_cast<int64_t>(m_windowCount) - offset, 0));
    const size_t n = std::min(count, avail);
    if (n) std::memcpy(out, m_window.get() + (offset - m_windowStart), n);
    return n;
}

bool TArcFile::OnlyPaddingFrom(int64_t offset) {
    // Pieces that grow: a header that merely begins with such a byte shows
    // itself within a few bytes, without reading far ahead of the walk.
    uint8_t buf[4096];
    size_t piece = 64;
    for (size_t n; (n = ReadAt(offset, buf, piece)) > 0; offset += int64_t(n)) {
        for (size_t i = 0; i < n; ++i)
            if (buf[i] != 0 && buf[i] != 0x1A) return false;
        piece = std::min(piece * 2, sizeof buf);
    }
    return true;
}
