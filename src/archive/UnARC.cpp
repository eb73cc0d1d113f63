// ARC member header (after the 1A marker byte):
//   1 method (0 ends the archive)   2 name (13, zero-terminated)
//   15 packed size   19 DOS date   21 DOS time   23 CRC-16   25 unpacked size
// Method 1 has the older 25-byte header without the unpacked size.
// Methods 20 to 29 are information records of later versions.
#include "archive/UnARC.h"

#include "archive/Crc.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// In PutRle this byte starts a two-byte repeat pair, so a literal 0x90 in the output only ever
// comes from the pair 0x90 0.
constexpr int Dle = 0x90; // run-length escape

// Decodes one member's data by its method. Input comes through m_read in 64 KiB blocks, and output
// collects in m_out. Each piece is added to the CRC-16 just before it is written, so the value Run
// returns covers exactly the bytes the sink got. Run-length and nibble state live in members, so
// each member needs its own decoder.
class TArcDecoder {
public:
    TArcDecoder(const TArcRead& read, const TArcWrite& write) : m_read(read), m_write(write) {
        m_in.resize(64 * 1024);
        m_out.reserve(OutPiece);
    }

    // Every successful path ends in Flush so the last partial piece is both written and counted in
    // the CRC. Any decoding failure leaves by throwing E_RAISE instead.
    uint16_t Run(int method) {
        switch (method) {
        case 1:
        case 2:
            // Methods 1 and 2 are stored: each input byte goes out unchanged until Get reports the
            // end.
            for (int c; (c = Get()) >= 0;)
                Put(uint8_t(c));
            break;
        case 3:
            // Method 3 is run-length packing alone.
            for (int c; (c = Get()) >= 0;)
                PutRle(uint8_t(c));
            break;
        case 4:
            Unsqueeze();
            break;
        case 5:
        case 6:
        case 7:
            Uncrunch(method);
            break;
        case 8:
            // Method 8 data begins with a byte holding its largest code width, which must be 12;
            // method 9 below has 13 bits and no run-length stage.
            if (Get() != 12) throw E_RAISE(ArcErr::IncorrectBits);
            Unlzw(12, true);
            break;
        case 9:
            Unlzw(13, false);
            break;
        default:
            throw E_RAISE(ArcErr::UnsupportedMethod);
        }
        Flush();
        return m_crc;
    }

private:
    static constexpr size_t OutPiece = 64 * 1024;

    // Returns 0..255, or -1 once a refill brings no bytes; at the end each later call asks m_read
    // again and gets -1 again.
    int Get() {
        if (m_inPos == m_inCount) {
            m_inCount = m_read(m_in.data(), m_in.size());
            m_inPos = 0;
            if (m_inCount == 0) return -1;
        }
        return m_in[m_inPos++];
    }

    void Put(uint8_t c) {
        m_out.push_back(c);
        // Flushing at OutPiece keeps m_out within the capacity reserved in the constructor.
        if (m_out.size() >= OutPiece) Flush();
    }
    void Flush() {
        // An empty buffer neither changes the CRC nor calls m_write, so a zero-length member
        // writes nothing.
        if (m_out.empty()) return;
        m_crc = UpdateCrc16(m_crc, m_out.data(), m_out.size());
        if (!m_write(m_out.data(), m_out.size())) throw E_RAISE(ArcErr::WriteError);
        m_out.clear();
    }

    // 0x90 n repeats the previous byte n - 1 more times; 0x90 0 is 0x90
    // itself (and leaves the byte to repeat as it was).
    void PutRle(uint8_t c) {
        // The byte after 0x90 is a count: after 'A', the pair 0x90 4 runs the loop 3 times, giving
        // four 'A's in all; a count of 1 adds nothing.
        if (m_inRepeat) {
            m_inRepeat = false;
            if (c == 0) {
                Put(Dle);
            } else {
                while (--c)
                    Put(m_last);
            }
        } else if (c == Dle) {
            m_inRepeat = true;
        } else {
            // Only a plain byte becomes m_last, so a literal 0x90 from 0x90 0 is never the byte a
            // later pair repeats.
            Put(m_last = c);
        }
    }

    // Huffman tree: a node count (at most 256), then two 16-bit children per
    // node; a negative child -(v + 1) is the value v; 256 ends the data.
    void Unsqueeze() {
        // Reads a little-endian signed 16-bit value; running out of input inside the tree is
        // reported as a bad tree, not as short data.
        auto get16 = [this]() -> int {
            const int lo = Get(), hi = Get();
            if (lo < 0 || hi < 0) throw E_RAISE(ArcErr::InvalidDecodeTree);
            return int16_t(uint16_t(lo | (hi << 8)));
        };
        const int nodes = get16();
        if (nodes < 0 || nodes > 256) throw E_RAISE(ArcErr::InvalidDecodeTree);
        // With zero nodes, node 0 still exists and both children hold value 256, so the first
        // symbol decoded ends the data.
        std::vector<int> child(size_t(std::max(nodes, 1)) * 2, -(256 + 1));
        for (int i = 0; i < nodes * 2; ++i) {
            const int v = get16();
            // A child is either a node index below nodes or a value from 0 to 256, which keeps
            // every step of the walk inside child.
            if (v >= nodes || v < -(256 + 1)) throw E_RAISE(ArcErr::InvalidDecodeTree);
            child[size_t(i)] = v;
        }
        int bits = 0, byte = 0;
        for (;;) {
            int node = 0;
            do {
                if (bits == 0) {
                    // Bits are taken from each byte lowest first.
                    if ((byte = Get()) < 0) return; // the data end without the end mark
                    bits = 8;
                }
                node = child[size_t(node) * 2 + (byte & 1)];
                byte >>= 1;
                --bits;
            } while (node >= 0);
            // For example, a child of -66 decodes to value 65.
            const int value = -(node + 1);
            if (value == 256) return;
            PutRle(uint8_t(value));
        }
    }

    // Crunched (methods 5 to 7): fixed 12-bit codes, two to three bytes,
    // high bits first. The string table is filled at hashed places, so the
    // decoder repeats the packer's hashing exactly.
    struct TEntry {
        // Used marks a filled slot, Next links the slot to the next one of its collision chain,
        // Pred is the code of the string minus its last byte (NoPred for single bytes) and Follow
        // is that last byte.
        bool Used = false;
        uint16_t Next = 0;
        uint16_t Pred = 0;
        uint8_t Follow = 0;
    };
    static constexpr int TabSize = 4096;
    static constexpr uint16_t NoPred = 0xFFFF;

    // Two 12-bit codes share three bytes: bytes 12 34 56 give 0x123 on one call and 0x456 on the
    // next. m_half starts at 0, so the first call reads two bytes and keeps the second for its low
    // nibble.
    int GetCode12() {
        m_half ^= 1;
        if (m_half) {
            const int a = Get(), b = Get();
            if (a < 0 || b < 0) return -1;
            m_saved = b;
            return (a << 4) | (b >> 4);
        }
        const int c = Get();
        if (c < 0) return -1;
        return ((m_saved & 0x0F) << 8) | c;
    }

    void Uncrunch(int method) {
        std::vector<TEntry> tab(TabSize);
        // Method 7 uses the newer hash; 5 and 6 use the older one, and method 5 alone skips
        // run-length expansion.
        const bool newHash = method == 7;
        const bool rle = method != 5;
        auto hashOf = [&](unsigned pred, unsigned follow) -> unsigned {
            if (newHash) return ((((pred + follow) & 0xFFFF) * 15073u) & 0xFFF);
            uint64_t local = ((pred + follow) | 0x0800) & 0xFFFF;
            local *= local;
            return unsigned(local >> 6) & 0x0FFF;
        };
        // A free hashed slot is taken as is. Otherwise the chain from it is followed to its end, a
        // free slot is searched linearly from 101 slots further on, and that slot is linked to the
        // chain. A full table throws InvalidCode.
        auto place = [&](unsigned pred, unsigned follow) -> unsigned {
            unsigned local = hashOf(pred, follow);
            if (!tab[local].Used) return local;
            while (tab[local].Next != 0)
                local = tab[local].Next;
            unsigned next = (local + 101) & 0x0FFF;
            for (int tries = 0; tab[next].Used; ++tries) {
                if (tries >= TabSize) throw E_RAISE(ArcErr::InvalidCode);
                next = (next + 1) % TabSize;
            }
            tab[local].Next = uint16_t(next);
            return next;
        };
        auto add = [&](unsigned pred, unsigned follow) {
            TEntry& e = tab[place(pred, follow)];
            e.Used = true;
            e.Next = 0;
            e.Pred = uint16_t(pred);
            e.Follow = uint8_t(follow);
        };
        // The single bytes are placed by the same hashing, so the code of byte c is wherever its
        // hash put it, not c.
        for (unsigned c = 0; c < 256; ++c)
            add(NoPred, c);
        // Once room reaches 0 the table stays frozen; this method has no clear code.
        int room = TabSize - 256;
        auto out = [&](uint8_t c) { rle ? PutRle(c) : Put(c); };

        int code = GetCode12();
        // An empty member yields no output.
        if (code < 0) return;
        int oldCode = code;
        uint8_t finChar = tab[size_t(code)].Follow;
        out(finChar);
        std::vector<uint8_t> stack;
        stack.reserve(TabSize);
        while ((code = GetCode12()) >= 0) {
            const int newCode = code;
            stack.clear();
            // A code not yet defined is the previous string plus its own first byte: finChar is
            // pushed, and the previous code is expanded.
            if (!tab[size_t(code)].Used) {
                code = oldCode;
                stack.push_back(finChar);
            }
            // Bytes are collected last first and popped in reverse; a chain longer than the table
            // throws StackOverflow rather than looping.
            while (tab[size_t(code)].Pred != NoPred) {
                if (stack.size() >= size_t(TabSize)) throw E_RAISE(ArcErr::StackOverflow);
                stack.push_back(tab[size_t(code)].Follow);
                code = tab[size_t(code)].Pred;
                if (code >= TabSize) throw E_RAISE(ArcErr::InvalidCode);
            }
            finChar = tab[size_t(code)].Follow;
            out(finChar);
            while (!stack.empty()) {
                out(stack.back());
                stack.pop_back();
            }
            // The new entry is the previous string followed by the first byte of the current one.
            if (room > 0) {
                add(unsigned(oldCode), finChar);
                --room;
            }
            oldCode = newCode;
        }
    }

    // Dynamic LZW (methods 8 and 9): codes of 9 bits up to maxBits, low bits
    // first, read in groups of as many bytes as the code width; a group is
    // abandoned when the width grows or the table is cleared (code 256).
    void Unlzw(int maxBits, bool rle) {
        // Code 256 clears the table, and new strings start at 257.
        const int first = 257, clear = 256;
        const int maxMaxCode = 1 << maxBits;
        std::vector<uint16_t> prefix(size_t(maxMaxCode), 0);
        std::vector<uint8_t> suffix(size_t(maxMaxCode), 0);
        for (int c = 0; c < 256; ++c)
            suffix[size_t(c)] = uint8_t(c);
        int nBits = 9, maxCode = (1 << nBits) - 1, freeEnt = first;
        bool clearFlag = false;
        uint8_t buf[16];
        int offset = 0, size = 0;
        auto getCode = [&]() -> int {
            // A new group of nBits bytes is read when the table was cleared, the group is used up,
            // or the next entry needs a wider code. size counts the bit offsets where a whole code
            // still fits: 9 bytes of 9-bit codes give 72 - 8 = 64, so offsets 0, 9, …, 63 hold 8
            // codes.
            if (clearFlag || offset >= size || freeEnt > maxCode) {
                if (freeEnt > maxCode) {
                    ++nBits;
                    // At the top width maxCode becomes 1 << maxBits, which freeEnt never exceeds,
                    // so the width stops growing there.
                    maxCode = nBits == maxBits ? maxMaxCode : (1 << nBits) - 1;
                }
                // A clear overrides any growth and returns to 9-bit codes, starting a fresh group.
                if (clearFlag) {
                    nBits = 9;
                    maxCode = (1 << nBits) - 1;
                    clearFlag = false;
                }
                if (nBits > maxBits) throw E_RAISE(ArcErr::InvalidCode);
                int got = 0;
                for (int c; got < nBits && (c = Get()) >= 0;)
                    buf[got++] = uint8_t(c);
                if (got <= 0) return -1;
                offset = 0;
                size = (got << 3) - (nBits - 1);
                if (size <= 0) return -1;
            }
            // nBits bits from bit offset, low bits first.
            uint32_t v = 0;
            const int byte = offset >> 3;
            // Three bytes cover any code of up to 13 bits at any bit offset, since 7 + 13 <= 24.
            for (int i = 0; i < 3 && byte + i < 16; ++i)
                v |= uint32_t(buf[byte + i]) << (8 * i);
            const int code = int((v >> (offset & 7)) & uint32_t((1 << nBits) - 1));
            offset += nBits;
            return code;
        };
        auto out = [&](uint8_t c) { rle ? PutRle(c) : Put(c); };

        int oldCode = getCode();
        if (oldCode < 0) return;
        // The first code must be a single byte, because no string has been defined yet.
        if (oldCode > 255) throw E_RAISE(ArcErr::InvalidCode);
        uint8_t finChar = uint8_t(oldCode);
        out(finChar);
        std::vector<uint8_t> stack;
        stack.reserve(size_t(maxMaxCode));
        for (int code; (code = getCode()) >= 0;) {
            if (code == clear) {
                clearFlag = true;
                // freeEnt drops to 256, so the entry made after the code that follows the clear
                // goes to slot 256. That slot is never expanded, since 256 is the clear code, and
                // the next entry lands at 257.
                freeEnt = first - 1;
                if ((code = getCode()) < 0) break;
            }
            const int inCode = code;
            stack.clear();
            // A code equal to freeEnt is the previous string plus its own first byte; any larger
            // code is undefined and throws.
            if (code >= freeEnt) {
                if (code > freeEnt) throw E_RAISE(ArcErr::InvalidCode);
                stack.push_back(finChar);
                code = oldCode;
            }
            while (code >= 256) {
                if (stack.size() >= size_t(maxMaxCode)) throw E_RAISE(ArcErr::StackOverflow);
                stack.push_back(suffix[size_t(code)]);
                code = prefix[size_t(code)];
            }
            finChar = suffix[size_t(code)];
            out(finChar);
            while (!stack.empty()) {
                out(stack.back());
                stack.pop_back();
            }
            // Once the table is full, no entries are added and codes keep the top width.
            if (freeEnt < maxMaxCode) {
                prefix[size_t(freeEnt)] = uint16_t(oldCode);
                suffix[size_t(freeEnt)] = finChar;
                ++freeEnt;
            }
            oldCode = inCode;
        }
    }

    const TArcRead& m_read;
    const TArcWrite& m_write;
    std::vector<uint8_t> m_in;
    size_t m_inPos = 0, m_inCount = 0;
    std::vector<uint8_t> m_out;
    uint16_t m_crc = 0;
    bool m_inRepeat = false;
    uint8_t m_last = 0;
    int m_half = 0, m_saved = 0;
};

} // namespace

bool ArcMethodSupported(int method) {
    return method >= 1 && method <= 9;
}

// A fresh decoder per member keeps run-length and nibble state from leaking between members.
uint16_t DecodeArcMember(int method, const TArcRead& read, const TArcWrite& write) {
    TArcDecoder d(read, write);
    return d.Run(method);
}

void TUnARC::ExtractFiles() {
    BeginExtraction(ArcType() == TArcType::ARC || ArcType() == TArcType::ArcExe);
    const std::string archive = ArchiveFile();
    const int64_t fileSize = InFile.Size();
    // pos points at the member's 0x1A marker, and offsets into h count from that marker.
    int64_t pos = StartOffset - 1;
    while (!Cancel) {
        uint8_t h[29] = {};
        const size_t got = InFile.ReadAt(pos, h, sizeof h);
        // A missing marker, or fewer than two bytes, is reported as InvalidArchive and ends the
        // walk.
        if (got < 2 || h[0] != 0x1A) {
            DoError(archive, "0", ArcErr::InvalidArchive);
            break;
        }
        const int method = h[1];
        if (method == 0) break;
        // Method 1 headers are 25 bytes with the marker; all others are 29 and add the unpacked
        // size at offset 25.
        const int64_t headerLen = method == 1 ? 25 : 29;
        if (got < size_t(headerLen)) {
            DoError(archive, "0", ArcErr::ReadError);
            break;
        }
        const uint32_t packed = GetU32(h + 15);
        const int64_t dataStart = pos + headerLen;
        // The next header follows the packed data directly; this is also how skipped members are
        // passed over.
        const int64_t next = dataStart + int64_t(packed);
        if (IsArcInfoRecord(method)) {
            pos = next;
            continue;
        }
        // The name is at most 13 bytes and stops at the first zero.
        const std::string name(reinterpret_cast<const char*>(h + 2),
                               strnlen(reinterpret_cast<const char*>(h + 2), 13));
        // The date goes in the high half and the time in the low half.
        const uint32_t dosTime = (uint32_t(GetU16(h + 19)) << 16) | GetU16(h + 21);
        const uint16_t storedCrc = GetU16(h + 23);

        if (!WantMember(name, 0)) {
            // A skipped member whose data reaches past the file's end is reported as SeekError
            // before moving on.
            if (next > fileSize) RaiseError(archive, "0", ArcErr::SeekError);
            DoError(name, "0", ArcErr::SkippedFile);
            pos = next;
            continue;
        }
        if (!BeginMember()) {
            DoError(OutputName, "0", ArcErr::SkippedFile);
            pos = next;
            continue;
        }
        if (!ArcMethodSupported(method)) {
            // Nothing is created for a member that cannot be decoded.
            DoError(OutputName, "0", ArcErr::UnsupportedMethod);
            pos = next;
            continue;
        }
        OpenMemberOutput();
        // A member never grows past the size its header declares (the old
        // stored header has none: its data is its size).
        MemberSizeLimit = method == 1 ? int64_t(packed) : int64_t(GetU32(h + 25));
        int64_t at = dataStart;
        // Reading stops at the file's end, so the data of a truncated archive simply ends early
        // for the decoder.
        const int64_t end = std::min(next, fileSize);
        auto read = [&](uint8_t* buf, size_t max) -> size_t {
            const size_t want = size_t(std::min<int64_t>(int64_t(max), end - at));
            const size_t n = want ? InFile.ReadAt(at, buf, want) : 0;
            at += int64_t(n);
            // Progress is reported after each block read, as bytes taken from the packed data.
            ReportProgress(false, packed, at - dataStart);
            return n;
        };
        auto write = [&](const uint8_t* data, size_t n) { return WriteOutput(data, n); };
        uint16_t crc = 0;
        try {
            crc = DecodeArcMember(method, read, write);
        } catch (const E_RAISE& e) {
            // A damaged member leaves no part-written file behind.
            ::close(OutFd);
            OutFd = -1;
            ::unlink(OutputName.c_str());
            // A member that outgrew MemberSizeLimit is reported as BadLengths rather than by the
            // decoder's own error code.
            RaiseError(OutputName, "0", OutputOverflow() ? ArcErr::BadLengths : e.Code());
        }
        CloseMemberOutput(dosTime);
        // A failed check ends the whole extraction here (the members
        // before it stay); the member itself is removed.
        EndMember(crc == storedCrc, true);
        pos = next;
    }
    FinishExtraction();
}
