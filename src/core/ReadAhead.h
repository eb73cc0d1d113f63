// Buffered sequential reader of catalog files. Each open catalog keeps one
// open on its file, so that folder levels and file lists can be read when
// they are first needed; the writer copies unchanged blocks out of it.
//
// Catalog reading is many tiny reads (1, 2, 18 or 39 bytes): they are served
// from the buffer, and a seek that lands inside the buffer costs nothing.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class EReadBufferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where CopyTo writes: an output that writes everything or throws.
class TWriteStream {
public:
    virtual ~TWriteStream() = default;
    // Writes all count bytes or throws std::runtime_error.
    virtual void WriteBuffer(const void* data, size_t count) = 0;
};

// What tells one state of a file from another: which file it is, its size
// and when it was last written.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = -1;
    int64_t ModifiedSec = 0;
    int64_t ModifiedNsec = 0;
    uint32_t Mode = 0;
    bool operator==(const TFileIdentity&) const = default;
};
// The identity of the file at path (links followed); false when it has none.
bool FileIdentityOf(const std::string& path, TFileIdentity& identity);

class TReadAheadStream {
public:
    static constexpr int32_t MaxBufferSize = 262143; // 0x3FFFF

    // OpenMode 0 is read-only, the only mode the program uses. Throws
    // EReadBufferError("File open error") when the file cannot be opened.
    TReadAheadStream(const std::string& fileName, int openMode, int32_t bufferSize);
    ~TReadAheadStream();
    TReadAheadStream(const TReadAheadStream&) = delete;
    TReadAheadStream& operator=(const TReadAheadStream&) = delete;

    int64_t Position() const { return BufferStart + BufferIndex; }
    void Seek(int64_t pos);
    // The size the file had when it was opened, taken once: every file list
    // read asks for it. The program never writes a file it reads (a save
    // writes a new file and opens a new reader on it), and bytes another
    // program cuts off come back as short reads, which every reader checks.
    int64_t Size() const;
    // Copies up to count bytes; returns the number delivered (short at the end).
    int32_t Read(void* dest, int32_t count);
    // Copies count bytes to stream; false when the file ended first.
    bool CopyTo(TWriteStream& stream, int64_t count);
    bool Eof();

    int32_t BufferSize = 0;
    int32_t BufferCount = 0;
    int32_t BufferIndex = 0;
    int64_t BufferStart = 0;

    // Counts reads that went to the file, for tests of the no-access seek.
    int64_t FileReads() const { return m_fileReads; }
    // The file as it was when it was opened: a save compares it with what
    // lies at the file's name then, to notice another program's save.
    const TFileIdentity& OpenedIdentity() const { return m_identity; }

private:
    bool FillBuffer();

    int m_fd = -1;
    uint8_t* Buffer = nullptr;
    int64_t m_filePos = 0; // the descriptor's own position
    int64_t m_fileReads = 0;
    TFileIdentity m_identity;
};
