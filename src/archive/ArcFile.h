// Read-only access to an archive file with bounds-checked positioned reads.
// Header walks read small pieces at scattered offsets; a window of the file
// is kept in memory so that walking thousands of headers costs few system
// calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TArcFile {
public:
    TArcFile() = default;
    ~TArcFile();
    TArcFile(const TArcFile&) = delete;
    TArcFile& operator=(const TArcFile&) = delete;

    // Opens read-only; false on failure (the previous file is closed first).
    bool Open(const std::string& name);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Name() const { return m_name; }
    int64_t Size() const { return m_size; }

    // Copies up to count bytes from offset; returns the number copied (short
    // at the end of the file, 0 past it or on a read error).
    size_t ReadAt(int64_t offset, void* dest, size_t count);
    // True only when all count bytes were read.
    bool ReadExact(int64_t offset, void* dest, size_t count) {
        return ReadAt(offset, dest, count) == count;
    }

private:
    int m_fd = -1;
    std::string m_name;
    int64_t m_size = 0;
    std::vector<uint8_t> m_window;
    int64_t m_windowStart = 0;
    size_t m_windowCount = 0;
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
