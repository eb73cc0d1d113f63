// Read-only access to an archive file with bounds-checked positioned reads.
// Header walks read small pieces at scattered offsets; a window of the file
// is kept in memory so that walking thousands of headers costs few system
// calls.
//
// The window is filled with what is asked and little more: a scan meets
// thousands of small archives whose kind and members sit in a few header
// bytes (a GZIP file: 10 at its start, 8 at its end), and reading 64 KB for
// each would cost more than the walk. Reads that move forward through
// nearby data double the fill, up to the full window, so a walk over many
// small members or a decoder reading a member's data still makes few calls;
// a walker that knows how much it will read next says so with ReadAhead.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>

class TArcFile {
public:
    TArcFile() = default;
    ~TArcFile();
    TArcFile(const TArcFile&) = delete;
    TArcFile& operator=(const TArcFile&) = delete;

    // Opens read-only; false on failure (the previous file is closed first),
    // errno telling why (EISDIR for a folder). folderFd: a handle of the
    // folder that holds the file, through which only the file's own name is
    // looked up (a scan opens thousands of files in the folder it reads);
    // name is still the file's path, for messages and later volumes.
    bool Open(const std::string& name, int folderFd = AT_FDCWD);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Name() const { return m_name; }
    int64_t Size() const { return m_size; }
    // The open file's modification time (seconds since the Unix epoch) and
    // mode, as the open handle saw them.
    int64_t ModTime() const { return m_modTime; }
    uint32_t Mode() const { return m_mode; }

    // Copies up to count bytes from offset; returns the number copied (short
    // at the end of the file, 0 past it or on a read error).
    size_t ReadAt(int64_t offset, void* dest, size_t count);
    // True only when all count bytes were read.
    bool ReadExact(int64_t offset, void* dest, size_t count) {
        return ReadAt(offset, dest, count) == count;
    }
    // True when nothing but zero bytes and 0x1A lie from offset to the end
    // of the file (nothing at all included): the padding left after an
    // archive's end by some archivers (zeros) and by transfers and systems
    // that keep files in 128-byte blocks (0x1A fills the last one).
    bool OnlyPaddingFrom(int64_t offset);
    // The next read at offset is to fill the window with length bytes
    // (as far as the window and the file go): a walker that knows where
    // its headers lie (a ZIP central directory) reads them in one call.
    void ReadAhead(int64_t offset, size_t length) {
        m_hintOffset = offset;
        m_hintLength = length;
    }

    // Read calls made and bytes read since the file was opened (kept after
    // it is closed): what a walk cost.
    size_t ReadCalls() const { return m_readCalls; }
    uint64_t BytesRead() const { return m_bytesRead; }

private:
    size_t Fill(int64_t offset, size_t count);

    int m_fd = -1;
    std::string m_name;
    int64_t m_size = 0;
    int64_t m_modTime = 0;
    uint32_t m_mode = 0;
    std::unique_ptr<uint8_t[]> m_window; // kept across files
    int64_t m_windowStart = 0;
    size_t m_windowCount = 0;
    size_t m_fillSize = 0; // the next fill's size when reads move forward
    int64_t m_hintOffset = -1;
    size_t m_hintLength = 0;
    size_t m_readCalls = 0;
    uint64_t m_bytesRead = 0;
};

// Little-endian field access on a header buffer. Callers check the buffer
// holds offset + width bytes first.
inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
    return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
