// Buffered writer of a new catalog file. Raw copies out of the old file go
// through WriteBuffer too: large pieces bypass the buffer.
#pragma once

#include "core/ReadAhead.h"

#include <cstdint>
#include <string>
#include <vector>

class TFileWriteStream final : public TWriteStream {
public:
    // Takes an open descriptor; it is closed by Close or the destructor.
    TFileWriteStream(int fd, size_t bufferSize);
    ~TFileWriteStream() override;
    TFileWriteStream(const TFileWriteStream&) = delete;
    TFileWriteStream& operator=(const TFileWriteStream&) = delete;

    // Throws ECatalogWriteError on a failed or short write, or when the file
    // would grow past the 2 GiB that catalog positions can address.
    void WriteBuffer(const void* data, size_t count) override;
    void Flush();
    int64_t Position() const { return m_flushed + int64_t(m_buffer.size()); }
    // Overwrites bytes already written at pos (flushes first).
    void WriteAt(int64_t pos, const void* data, size_t count);
    // Flushes and forces the data to the disk.
    void Sync();
    void Close();

private:
    void WriteFully(const void* data, size_t count, int64_t pos);

    int m_fd;
    std::vector<uint8_t> m_buffer;
    size_t m_capacity;
    int64_t m_flushed = 0;
};
