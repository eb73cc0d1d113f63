/*
 * Buffers reads from one read-only descriptor. Read and CopyTo serve bytes from the buffer and
 * call FillBuffer, which preads up to BufferSize bytes at m_filePos, only when the buffer is used
 * up. A Seek inside the buffered range only moves BufferIndex; any other Seek empties the buffer
 * and moves m_filePos, so the next read starts there. The file's identity is taken by fstat at
 * open, and Size answers from it.
 */
#include "core/ReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the nanoseconds of the modification time, so two writes within one second still give
// different identities.
TFileIdentity IdentityFromStat(const struct stat& st) {
    TFileIdentity id;
    id.Device = uint64_t(st.st_dev);
    id.Inode = uint64_t(st.st_ino);
    id.Size = int64_t(st.st_size);
    id.ModifiedSec = int64_t(st.st_mtim.tv_sec);
    id.ModifiedNsec = int64_t(st.st_mtim.tv_nsec);
    id.Mode = uint32_t(st.st_mode);
    return id;
}

} // namespace

bool FileIdentityOf(const std::string& path, TFileIdentity& identity) {
    struct stat st {};
    // stat follows symbolic links; on failure identity is left as it was.
    if (::stat(path.c_str(), &st) != 0) return false;
    identity = IdentityFromStat(st);
    return true;
}

TReadAheadStream::TReadAheadStream(const std::string& fileName, int openMode, int32_t bufferSize) {
    (void)openMode; // read-only in every use
    // Not blocking: a name that leads to a named pipe must not wait for a
    // writer (reads from one fail, so it is no catalog). Regular files are
    // read as ever.
    m_fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) throw EReadBufferError("File open error");
    struct stat st {};
    // If fstat fails the identity keeps Size -1, and Size then asks fstat on each call.
    if (::fstat(m_fd, &st) == 0) m_identity = IdentityFromStat(st);
    // A requested size of 0 becomes 1, and 1,000,000 becomes 262143.
    BufferSize = std::clamp<int32_t>(bufferSize, 1, MaxBufferSize);
    Buffer = new uint8_t[size_t(BufferSize)];
}

TReadAheadStream::~TReadAheadStream() {
    delete[] Buffer;
    if (m_fd >= 0) ::close(m_fd);
}

void TReadAheadStream::Seek(int64_t pos) {
    // A pos equal to BufferStart + BufferCount lies outside the buffer, so it empties the buffer
    // and the next read refills from pos.
    if (pos >= BufferStart && pos < BufferStart + BufferCount) {
        BufferIndex = int32_t(pos - BufferStart);
        return;
    }
    m_filePos = pos;
    BufferStart = pos;
    BufferIndex = 0;
    BufferCount = 0;
}

int64_t TReadAheadStream::Size() const {
    if (m_identity.Size >= 0) return m_identity.Size;
    struct stat st;
    // Returns 0 when this fstat fails too.
    if (::fstat(m_fd, &st) != 0) return 0;
    return st.st_size;
}

bool TReadAheadStream::FillBuffer() {
    BufferStart = m_filePos;
    BufferIndex = 0;
    BufferCount = 0;
    ssize_t got;
    do {
        // pread does not move the descriptor's offset, so m_filePos alone says where the next fill
        // starts.
        got = ::pread(m_fd, Buffer, size_t(BufferSize), m_filePos);
    } while (got < 0 && errno == EINTR);
    ++m_fileReads;
    // On an error or at end of file the buffer stays empty at m_filePos, so Position() still
    // reports the place reached.
    if (got <= 0) return false;
    BufferCount = int32_t(got);
    m_filePos += got;
    return true;
}

int32_t TReadAheadStream::Read(void* dest, int32_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    int32_t done = 0;
    while (done < count) {
        // Stops early when a fill brings nothing, so the count returned is short.
        if (BufferIndex == BufferCount && !FillBuffer()) break;
        const int32_t n = std::min(count - done, BufferCount - BufferIndex);
        std::memcpy(out + done, Buffer + BufferIndex, size_t(n));
        BufferIndex += n;
        done += n;
    }
    return done;
}

bool TReadAheadStream::CopyTo(TWriteStream& stream, int64_t count) {
    while (count > 0) {
        if (BufferIndex == BufferCount && !FillBuffer()) return false;
        const int32_t n = int32_t(std::min<int64_t>(count, BufferCount - BufferIndex));
        stream.WriteBuffer(Buffer + BufferIndex, size_t(n));
        BufferIndex += n;
        count -= n;
    }
    return true;
}

bool TReadAheadStream::Eof() {
    // True only when the buffer is used up and the next fill would start at or past Size().
    return BufferIndex == BufferCount && m_filePos >= Size();
}
