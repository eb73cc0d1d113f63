// What the ARJ, LHA and ZOO extractors share around a member's output: a
// guard that removes a half-written file when decoding ends in an error, and
// a sink that checksums with either CRC before writing.
#pragma once

#include "archive/Crc.h"
#include "archive/InflateIO.h"

#include <functional>
#include <string>
#include <unistd.h>

// Until Keep() is called, leaving the scope (an exception on the way out)
// closes the output and deletes it: a fatal error leaves no truncated file
// behind, while the members written before stay. Only a file that was
// actually opened (fd >= 0 on construction) is ever deleted.
class TPartialOutputGuard {
public:
    TPartialOutputGuard(int& fd, const std::string& name)
        : m_fd(fd), m_name(name), m_keep(fd < 0) {}
    ~TPartialOutputGuard() {
        if (m_keep) return;
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        ::unlink(m_name.c_str());
    }
    TPartialOutputGuard(const TPartialOutputGuard&) = delete;
    TPartialOutputGuard& operator=(const TPartialOutputGuard&) = delete;
    void Keep() { m_keep = true; }

private:
    int& m_fd;
    std::string m_name;
    bool m_keep;
};

class TCheckedSink : public TDecodeSink {
public:
    enum TKind { Crc16Kind, Crc32Kind };
    TCheckedSink(TKind kind, std::function<bool(const void*, size_t)> write)
        : m_kind(kind), m_write(std::move(write)) {
        Reset();
    }
    bool Put(const uint8_t* data, size_t count) override {
        if (m_kind == Crc16Kind)
            m_crc16 = UpdateCrc16(m_crc16, data, count);
        else
            m_crc32 = UpdateCrc32(m_crc32, data, count);
        Count += count;
        return m_write(data, count);
    }
    void Reset() {
        m_crc16 = 0;
        m_crc32 = Crc32Start;
        Count = 0;
    }
    // The checksum as the archive stores it.
    uint32_t Value() const { return m_kind == Crc16Kind ? m_crc16 : ~m_crc32; }
    uint64_t Count = 0;

private:
    TKind m_kind;
    std::function<bool(const void*, size_t)> m_write;
    uint16_t m_crc16 = 0;
    uint32_t m_crc32 = Crc32Start;
};
