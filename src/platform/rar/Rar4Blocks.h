// The blocks of RAR 1.5 to 4 archives, read and checked in one place for
// the archive lister and the RAR library layer, so that both take the same
// bytes for damage. After the 7-byte marker every block begins:
//   0 header CRC (low 16 bits of the CRC-32 of the header from offset 2)
//   2 type   3 flags (0x8000: a 32-bit data size follows at 7)
//   5 header size; the block's data, if any, follow the header
// Main header (0x73): 13 bytes (flags 0x01 volume, 0x08 solid, 0x10 new
// volume naming, 0x80 encrypted headers), an old-style archive comment
// after them when flag 0x02 is set.
// File and service headers (0x74, 0x7A):
//   7 packed   11 unpacked   15 host OS   16 CRC-32   20 DOS date-time
//   24 version   25 method ('0'..'5')   26 name length   28 attributes
//   32 (flag 0x100) high 32 bits of packed and unpacked   then the name
// The end block (0x7B) ends the archive; without one, the archive ends at
// a block boundary exactly at the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Rar4 {
constexpr uint8_t MainHead = 0x73;
constexpr uint8_t FileHead = 0x74;
constexpr uint8_t NewSub = 0x7A; // service header, laid out as a file header
constexpr uint8_t EndArchive = 0x7B;
} // namespace Rar4

struct TRar4Block {
    int64_t Pos = 0;
    uint8_t Type = 0;
    uint16_t Flags = 0;
    std::vector<uint8_t> Header; // the whole header
    uint64_t DataSize = 0;       // bytes that follow the header
    int64_t Next = 0;            // where the block after it begins
    // File and service headers: the stored name's bytes and where they lie.
    std::string Name;
    size_t NameAt = 0;
    // The header itself passed every check (its data may still run past
    // the end of the file).
    bool HeaderSound = false;

    bool IsFile() const { return Type == Rar4::FileHead || Type == Rar4::NewSub; }
};

// Reads count bytes at pos; returns how many it read.
using TRar4Read = std::function<size_t(int64_t pos, void* dest, size_t count)>;

// Reads and checks the block at pos of a file of fileSize bytes: its CRC,
// whatever its type; a type of the format; sizes that fit the header and
// the file. Returns 0 (ERAR_SUCCESS) or the damage, as the library layer
// names it:
//   ERAR_BAD_DATA    the header fails its CRC (Name holds what the header
//                    still gives of a file's name, else "")
//   ERAR_BAD_ARCHIVE the bytes there are no header of the format
//   ERAR_EREAD       the header, or the data it announces (HeaderSound
//                    then true, the block filled), run past the end
int ReadRar4Block(const TRar4Read& read, int64_t pos, int64_t fileSize, TRar4Block& block);

// The main header after the marker at markerPos, checked as any block and
// for its type and size.
int ReadRar4MainHeader(const TRar4Read& read, int64_t markerPos, int64_t fileSize,
                       TRar4Block& block);
