/*
 * Writes a catalog file through a byte buffer, by pwrite at explicit offsets. m_flushed is the
 * file offset where the buffer starts, so Position is the flushed bytes plus the buffered ones.
 * WriteAt, Sync and Close flush first, so buffered bytes reach the file before an overwrite, an
 * fsync or the close.
 */
#include "core/FileWriteStream.h"

#include "core/CatalogFormat.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

TFileWriteStream::TFileWriteStream(int fd, size_t bufferSize) : m_fd(fd), m_capacity(bufferSize) {
    m_buffer.reserve(bufferSize);
}

TFileWriteStream::~TFileWriteStream() {
    if (m_fd >= 0) ::close(m_fd);
}

void TFileWriteStream::WriteFully(const void* data, size_t count, int64_t pos) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (count > 0) {
        const ssize_t n = ::pwrite(m_fd, p, count, pos);
        // An interrupted call is retried; a zero-byte write counts as failure, so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ECatalogWriteError(n < 0 ? std::strerror(errno) : "Write failed.");
        p += n;
        pos += n;
        count -= size_t(n);
    }
}

void TFileWriteStream::WriteBuffer(const void* data, size_t count) {
    // The check counts buffered bytes too, so the limit holds before any byte is taken.
    if (Position() + int64_t(count) > MaxCatalogFileBytes)
        throw ECatalogWriteError("The catalog file would grow beyond 2 GB.");
    if (m_buffer.size() + count <= m_capacity) {
        const auto* p = static_cast<const uint8_t*>(data);
        m_buffer.insert(m_buffer.end(), p, p + count);
        return;
    }
    Flush();
    // After the flush, a piece at least the buffer's capacity goes straight to the file: with a 64
    // KiB buffer, a 1 MiB raw copy is never copied into the buffer.
    if (count >= m_capacity) {
        WriteFully(data, count, m_flushed);
        m_flushed += int64_t(count);
    } else {
        const auto* p = static_cast<const uint8_t*>(data);
        m_buffer.insert(m_buffer.end(), p, p + count);
    }
}

void TFileWriteStream::Flush() {
    if (m_buffer.empty()) return;
    WriteFully(m_buffer.data(), m_buffer.size(), m_flushed);
    m_flushed += int64_t(m_buffer.size());
    m_buffer.clear();
}

void TFileWriteStream::WriteAt(int64_t pos, const void* data, size_t count) {
    Flush();
    WriteFully(data, count, pos);
}

void TFileWriteStream::Sync() {
    Flush();
    if (::fsync(m_fd) != 0) throw ECatalogWriteError(std::strerror(errno));
}

void TFileWriteStream::Close() {
    Flush();
    if (m_fd >= 0) {
        // The descriptor is cleared before closing, so a throwing close is not repeated by the
        // destructor.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) throw ECatalogWriteError(std::strerror(errno));
    }
}
