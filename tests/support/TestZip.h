// Builds small ZIP archives in memory, header by header, so that a test can
// state exactly what the headers claim: names with ".." parts, a method the
// data are not packed with, a size larger or smaller than the data, comments.
#pragma once

#include "archive/Crc.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TTestZipMember {
    TTestZipMember(std::string name, std::string data, uint16_t method = 0, std::string plain = {},
                   int64_t claimedSize = -1, std::string comment = {})
        : Name(std::move(name)), Data(std::move(data)), Method(method), Plain(std::move(plain)),
          ClaimedSize(claimedSize), Comment(std::move(comment)) {}
    std::string Name;
    std::string Data;         // the bytes as they lie in the archive
    uint16_t Method = 0;      // what the headers name; the data are not changed for it
    std::string Plain;        // the content when Data is packed (CRC and size); empty: Data
    int64_t ClaimedSize = -1; // both sizes the headers state; -1: the data's own
    std::string Comment;
    int64_t ClaimedUnpacked = -1; // the unpacked size alone the headers state; -1: as above
};

// The raw deflate data of bytes, as a ZIP or GZIP member holds them.
inline std::string TestRawDeflate(const std::string& bytes) {
    // qCompress: a 4-byte length, then a zlib stream (2-byte header, the
    // raw deflate data, a 4-byte checksum).
    const QByteArray zlib = qCompress(QByteArray::fromStdString(bytes), 9);
    return zlib.mid(6, zlib.size() - 10).toStdString();
}

constexpr uint16_t TestZipTime = (4 << 11) | (5 << 5) | 3;            // 04:05:06
constexpr uint16_t TestZipDate = ((2001 - 1980) << 9) | (2 << 5) | 3; // 2001-02-03

inline void PutTestLE(std::string& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b += char((v >> (8 * i)) & 0xFF);
}

inline std::string MakeTestZip(const std::vector<TTestZipMember>& members,
                               const std::string& comment = {}) {
    std::string out, central;
    for (const TTestZipMember& m : members) {
        const std::string& plain = m.Plain.empty() ? m.Data : m.Plain;
        const uint32_t crc = Crc32(plain.data(), plain.size());
        const uint32_t packed =
            m.ClaimedSize >= 0 ? uint32_t(m.ClaimedSize) : uint32_t(m.Data.size());
        const uint32_t size = m.ClaimedUnpacked >= 0 ? uint32_t(m.ClaimedUnpacked)
                              : m.ClaimedSize >= 0   ? uint32_t(m.ClaimedSize)
                                                     : uint32_t(plain.size());
        const uint32_t offset = uint32_t(out.size());
        auto common = [&](std::string& b) {
            PutTestLE(b, 0, 2); // flags
            PutTestLE(b, m.Method, 2);
            PutTestLE(b, TestZipTime, 2);
            PutTestLE(b, TestZipDate, 2);
            PutTestLE(b, crc, 4);
            PutTestLE(b, packed, 4);
            PutTestLE(b, size, 4);
            PutTestLE(b, m.Name.size(), 2);
            PutTestLE(b, 0, 2); // extra
        };
        PutTestLE(out, 0x04034b50, 4);
        PutTestLE(out, 20, 2);
        common(out);
        out += m.Name + m.Data;
        PutTestLE(central, 0x02014b50, 4);
        PutTestLE(central, 20, 2);
        PutTestLE(central, 20, 2);
        common(central);
        PutTestLE(central, m.Comment.size(), 2);
        PutTestLE(central, 0, 2);    // disk
        PutTestLE(central, 0, 2);    // internal attributes
        PutTestLE(central, 0x20, 4); // archive
        PutTestLE(central, offset, 4);
        central += m.Name + m.Comment;
    }
    const uint32_t centralOffset = uint32_t(out.size());
    out += central;
    PutTestLE(out, 0x06054b50, 4);
    PutTestLE(out, 0, 4); // disks
    PutTestLE(out, members.size(), 2);
    PutTestLE(out, members.size(), 2);
    PutTestLE(out, central.size(), 4);
    PutTestLE(out, centralOffset, 4);
    PutTestLE(out, comment.size(), 2);
    return out + comment;
}

inline QByteArray MakeTestZipBytes(const std::vector<TTestZipMember>& members,
                                   const std::string& comment = {}) {
    const std::string zip = MakeTestZip(members, comment);
    return QByteArray(zip.data(), qsizetype(zip.size()));
}
