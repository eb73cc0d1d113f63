// The byte source and sink that connect the decoders to an open archive and
// to the extractor's output: the source reads a member's packed bytes (never
// beyond them), decrypts them when asked and reports how far it got; the
// sink checksums and writes.
#pragma once

#include "archive/ArcFile.h"
#include "archive/Crc.h"
#include "archive/InflateIO.h"
#include "archive/ZipCrypt.h"

#include <algorithm>
#include <functional>

class TMemberSource : public TDecodeSource {
public:
    static constexpr size_t Piece = 32768; // at most this much per read

    // limit < 0: up to the end of the file.
    TMemberSource(TArcFile& file, int64_t start, int64_t limit)
        : m_file(file), m_start(start), m_pos(start),
          m_end(limit < 0 ? file.Size() : std::min(file.Size(), start + limit)) {}
    void SetDecryption(TZipCrypt* crypt) { m_crypt = crypt; }
    // Called after every read with the bytes consumed so far.
    std::function<void(int64_t consumed)> OnRead;

    size_t Get(uint8_t* buffer, size_t max) override {
        if (m_pos >= m_end) return 0;
        const size_t want = size_t(std::min<int64_t>(int64_t(std::min(max, Piece)), m_end - m_pos));
        const size_t got = m_file.ReadAt(m_pos, buffer, want);
        if (m_crypt) m_crypt->Decrypt(buffer, got);
        m_pos += int64_t(got);
        if (got < want) m_end = m_pos; // a read error ends the input; the decoder reports it
        if (OnRead) OnRead(m_pos - m_start);
        return got;
    }
    int64_t Position() const { return m_pos; }

private:
    TArcFile& m_file;
    int64_t m_start;
    int64_t m_pos;
    int64_t m_end;
    TZipCrypt* m_crypt = nullptr;
};

class TMemberSink : public TDecodeSink {
public:
    explicit TMemberSink(std::function<bool(const void*, size_t)> write)
        : m_write(std::move(write)) {}
    bool Put(const uint8_t* data, size_t count) override {
        Crc = UpdateCrc32(Crc, data, count);
        Count += count;
        return m_write(data, count);
    }
    uint32_t Crc = Crc32Start; // the register; the stored value is its inverse
    uint64_t Count = 0;

private:
    std::function<bool(const void*, size_t)> m_write;
};
