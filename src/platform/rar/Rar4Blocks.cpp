#include "platform/rar/Rar4Blocks.h"

#include "platform/rar/RarCrc.h"
#include "platform/rar/RarLib.h"

#include <cstring>

namespace {

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool CrcOver(const std::vector<uint8_t>& h, size_t end) {
    return end >= 2 && end <= h.size() &&
           ((Crc32Update(0xFFFFFFFFu, h.data() + 2, end - 2) ^ 0xFFFFFFFFu) & 0xFFFF) ==
               U16(h.data());
}

// The CRC covers the whole header; where a header carries an old-style
// comment block of its own (which has its own CRC), it may cover only the
// fields before that block.
bool CrcMatches(const TRar4Block& b) {
    const std::vector<uint8_t>& h = b.Header;
    if (CrcOver(h, h.size())) return true;
    if (b.Type == Rar4::MainHead && (b.Flags & 0x02)) return CrcOver(h, 13);
    if (b.Type == 0x75) return CrcOver(h, 13);
    if (b.IsFile() && (b.Flags & 0x08) && h.size() >= 32) {
        const size_t nameAt = (b.Flags & 0x100) ? 40 : 32;
        return CrcOver(h, nameAt + U16(h.data() + 26));
    }
    return false;
}

} // namespace

int ReadRar4Block(const TRar4Read& read, int64_t pos, int64_t fileSize, TRar4Block& block) {
    block = TRar4Block();
    block.Pos = pos;
    uint8_t b[7];
    if (pos < 0 || pos > fileSize || fileSize - pos < 7 || read(pos, b, 7) != 7) return ERAR_EREAD;
    block.Type = b[2];
    block.Flags = U16(b + 3);
    const uint16_t size = U16(b + 5);
    // Block types run from the marker (0x72) to the end (0x7B): any other
    // byte there is no header.
    if (size < 7 || block.Type < 0x72 || block.Type > Rar4::EndArchive) return ERAR_BAD_ARCHIVE;
    if (fileSize - pos < size) return ERAR_EREAD;
    block.Header.resize(size);
    if (read(pos, block.Header.data(), size) != size) return ERAR_EREAD;
    const uint8_t* h = block.Header.data();
    const uint16_t flags = block.Flags;
    // A file's name, where the header holds one, names what was lost.
    const size_t nameAt = (flags & 0x100) ? 40 : 32;
    const bool nameFits = block.IsFile() && size >= nameAt && nameAt + U16(h + 26) <= size;
    if (nameFits) {
        block.NameAt = nameAt;
        block.Name.assign(reinterpret_cast<const char*>(h + nameAt), U16(h + 26));
    }
    if (!CrcMatches(block)) {
        if (block.Type != Rar4::FileHead) block.Name.clear();
        return ERAR_BAD_DATA;
    }
    // A header that contradicts itself: a data size announced but not
    // there, a file header that does not say how much data follow it, or
    // whose fields or name do not fit in it.
    if ((flags & 0x8000) && size < 11) return ERAR_BAD_ARCHIVE;
    if (block.IsFile() && (!nameFits || (block.Type == Rar4::FileHead && !(flags & 0x8000))))
        return ERAR_BAD_ARCHIVE;
    if (flags & 0x8000) block.DataSize = U32(h + 7);
    if (block.IsFile() && (flags & 0x100)) block.DataSize |= uint64_t(U32(h + 32)) << 32;
    block.HeaderSound = true;
    const uint64_t left = uint64_t(fileSize - pos - size);
    if (block.DataSize > left) {
        block.Next = fileSize;
        return ERAR_EREAD; // the data run past the end
    }
    block.Next = pos + size + int64_t(block.DataSize);
    return ERAR_SUCCESS;
}

int ReadRar4MainHeader(const TRar4Read& read, int64_t markerPos, int64_t fileSize,
                       TRar4Block& block) {
    const int rc = ReadRar4Block(read, markerPos + 7, fileSize, block);
    if (rc != ERAR_SUCCESS) return rc;
    if (block.Type != Rar4::MainHead || block.Header.size() < 13) {
        block.HeaderSound = false;
        return ERAR_BAD_ARCHIVE;
    }
    return ERAR_SUCCESS;
}
