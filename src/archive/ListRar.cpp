// RAR 1.5 to 4: a 7-byte marker, the main header, then blocks; their
// layout, and the one check of each header that extraction makes too, are
// in the RAR library layer (platform/rar/Rar4Blocks.h). RAR 5 archives
// ("Rar!" 1A 07 01 00) have another block structure; they are listed
// through the RAR library.
#include "archive/ListFormats.h"

#include "archive/UnRAR.h"
#include "platform/rar/Rar4Blocks.h"
#include "platform/rar/RarLib.h"

#include <cstring>
#include <vector>

namespace {

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The RAR 2.9-4 Unicode name encoding: a high byte, then per character a
// 2-bit code (four to a flag byte): 0 a byte, 1 a byte under the high
// byte, 2 a full 16-bit character, 3 a run taken from the plain name
// (with a correction added when bit 7 of the run length is set).
// Returns UTF-8, or "" when the encoding is damaged.
std::string DecodeRarUnicodeName(const std::string& plain, const std::string& enc) {
    std::u16string w;
    size_t p = 0;
    auto next = [&](uint8_t& v) {
        if (p >= enc.size()) return false;
        v = static_cast<uint8_t>(enc[p++]);
        return true;
    };
    uint8_t high = 0, flags = 0, lo = 0, hi = 0;
    int flagBits = 0;
    if (!next(high)) return {};
    while (p < enc.size() && w.size() < 1024) {
        if (flagBits == 0) {
            if (!next(flags)) break;
            flagBits = 8;
        }
        flagBits -= 2;
        switch ((flags >> flagBits) & 3) {
        case 0:
            if (!next(lo)) return {};
            w += static_cast<char16_t>(lo);
            break;
        case 1:
            if (!next(lo)) return {};
            w += static_cast<char16_t>(lo | (high << 8));
            break;
        case 2:
            if (!next(lo) || !next(hi)) return {};
            w += static_cast<char16_t>(lo | (hi << 8));
            break;
        default: {
            uint8_t len = 0;
            if (!next(len)) return {};
            if (len & 0x80) {
                uint8_t corr = 0;
                if (!next(corr)) return {};
                for (int i = 0; i < (len & 0x7F) + 2 && w.size() < plain.size(); ++i)
                    w += static_cast<char16_t>(
                        ((static_cast<uint8_t>(plain[w.size()]) + corr) & 0xFF) | (high << 8));
            } else {
                for (int i = 0; i < len + 2 && w.size() < plain.size(); ++i)
                    w += static_cast<char16_t>(static_cast<uint8_t>(plain[w.size()]));
            }
        }
        }
    }
    std::string out;
    for (char16_t c : w) {
        if (c == 0) break;
        AppendUtf8(out, c);
    }
    return out;
}

class TRarFormat : public TListFormat {
public:
    using TListFormat::TListFormat;
    int32_t HeaderSize() const override { return 7; }

    void InitRead() override {
        TArcFile& f = tv.Input();
        if (IsRar5Archive(f, tv.StartOffset)) {
            ListThroughLibrary();
            return EndWalk();
        }
        uint8_t m[13];
        if (!f.ReadExact(tv.CurrentPos + 7, m, sizeof m))
            tv.RaiseError(tv.ArchiveFile(), "0", ArcErr::ReadError);
        TRar4Block main;
        const int rc = ReadRar4MainHeader(Reader(), tv.CurrentPos, f.Size(), main);
        if (rc != ERAR_SUCCESS) return Damaged(rc);
        if (main.Header.size() > 13) tv.ZipComment = "Archive Comment encrypted...";
        // Encrypted headers: nothing can be read without the password.
        if (main.Flags & 0x0080) {
            tv.DoError(tv.ArchiveFile(), "0", ArcErr::PasswordProtected);
            return EndWalk();
        }
        tv.CurrentPos = main.Pos + static_cast<int64_t>(main.Header.size());
    }

    void ProcessHeader() override {
        TRar4Block k;
        const int rc = ReadRar4Block(Reader(), tv.CurrentPos, tv.Input().Size(), k);
        if (!k.HeaderSound) return Damaged(rc);
        if (k.Type == Rar4::EndArchive) return EndWalk();
        tv.CurrentPos = k.Next;
        if (k.Type == Rar4::FileHead) ReportFile(k);
        if (rc != ERAR_SUCCESS) Damaged(rc);
    }

    // Fewer bytes left than a header needs, and no end block: cut short.
    void RanOut() override {
        if (tv.CurrentPos != tv.EndPos) Damaged(ERAR_EREAD);
    }

private:
    TRar4Read Reader() {
        return [this](int64_t pos, void* dest, size_t count) {
            return tv.Input().ReadAt(pos, dest, count);
        };
    }

    // A damaged header ends the walk with the notice extraction gives.
    void Damaged(int rc) {
        tv.DoError(tv.ArchiveFile(), "0", TUnRAR::HeaderDamageCode(rc));
        EndWalk();
    }

    void ReportFile(const TRar4Block& k) {
        const uint8_t* b = k.Header.data();
        const uint16_t flags = k.Flags;
        // Parts continued from the previous volume were listed there.
        if (flags & 0x01) return;
        std::string name = k.Name;
        // Unicode names: the plain name, a zero, then the encoded name.
        if (flags & 0x200) {
            const size_t plain = strnlen(name.c_str(), name.size());
            std::string wide = plain < name.size() ? DecodeRarUnicodeName(name.substr(0, plain),
                                                                          name.substr(plain + 1))
                                                   : std::string();
            name = wide.empty() ? name.substr(0, plain) : wide;
        }
        uint64_t unpacked = GetU32(b + 11);
        if (flags & 0x100) unpacked |= uint64_t(GetU32(b + 36)) << 32;
        const uint8_t host = b[15];
        uint32_t attr = GetU32(b + 28);
        const bool folder = (flags & 0xE0) == 0xE0;
        if (host == 3 || host == 5) {
            // Unix modes: turn them into the DOS bits the catalog keeps.
            uint32_t dos = 0x20;
            if (folder || (attr & 0170000) == 0040000) dos = 0x10;
            if (!(attr & 0200)) dos |= 0x01;
            attr = dos;
        } else if (folder) {
            attr |= 0x10;
        }
        tv.FileName = SlashToBackslash(name);
        tv.PackedSize = k.DataSize;
        tv.UnpackedSize = unpacked;
        tv.CRC = GetU32(b + 16);
        tv.CrcBits = 32;
        tv.DateTime = DosDateTimeToDateTime(GetU32(b + 20));
        tv.VersionMadeBy = b[24];
        tv.MethodNumber = b[25];
        tv.MethodName = TZipTV::MethodNameOf(TArcType::RAR, b[25]);
        tv.InternalAttr = 32;
        tv.ExternalAttr = attr;
        // An old-style file comment follows the name when flag 0x08 is set.
        if (flags & 0x08) ReadFileComment(k.Pos + static_cast<int64_t>(k.Header.size()));
        tv.ReportMember(k.Pos);
    }

    // Comment block: 7-byte block header, unpacked size (2), version,
    // method, CRC (2), then the text (readable only when stored).
    void ReadFileComment(int64_t at) {
        uint8_t c[13];
        if (!tv.Input().ReadExact(at, c, sizeof c) || c[2] != 0x75) return;
        const size_t size = GetU16(c + 5);
        if (size < 13 || c[10] != 0x30) return;
        std::string text(size - 13, '\0');
        text.resize(tv.Input().ReadAt(at + 13, text.data(), text.size()));
        tv.FileComment = text;
    }

    // The notice for what the library found ending the walk, as the walk
    // of RAR 2-4 archives gives it; 0 for other results.
    static int DamageCode(int result) {
        return result == ERAR_MISSING_PASSWORD ? ArcErr::PasswordProtected
                                               : TUnRAR::HeaderDamageCode(result);
    }

    void ListThroughLibrary() {
        RAROpenArchiveData open;
        const std::string name = tv.ArchiveFile();
        std::vector<char> comment(65536);
        open.ArcName = name.c_str();
        open.OpenMode = RAR_OM_LIST;
        open.CmtBuf = comment.data();
        open.CmtBufSize = static_cast<unsigned>(comment.size());
        RARHandle handle = RAROpenArchive(&open);
        if (!handle) {
            // Damaged before its first member: a notice, as for RAR 2-4.
            const int damage = DamageCode(static_cast<int>(open.OpenResult));
            if (damage == 0) tv.RaiseError(name, "0", ArcErr::ReadError);
            return tv.DoError(name, "0", damage);
        }
        if (open.CmtState == 1 && open.CmtSize > 0)
            tv.ZipComment.assign(comment.data(), strnlen(comment.data(), open.CmtSize));
        struct TClose {
            RARHandle h;
            ~TClose() { RARCloseArchive(h); }
        } closer{handle};
        RARHeaderData hd;
        for (;;) {
            if (tv.Cancel) return;
            const int rc = RARReadHeader(handle, &hd);
            if (rc == ERAR_END_ARCHIVE) return;
            if (rc != ERAR_SUCCESS) {
                const int damage = DamageCode(rc);
                tv.DoError(name, "0", damage ? damage : ArcErr::InvalidArchive);
                return;
            }
            tv.FileName = SlashToBackslash(hd.FileName);
            tv.PackedSize = hd.PackSize;
            tv.UnpackedSize = hd.UnpSize;
            tv.CRC = hd.FileCRC;
            tv.CrcBits = 32;
            tv.DateTime = DosDateTimeToDateTime(hd.FileTime);
            tv.VersionMadeBy = static_cast<uint8_t>(hd.UnpVer);
            tv.MethodNumber = static_cast<uint16_t>(hd.Method);
            tv.MethodName = TZipTV::MethodNameOf(TArcType::RAR, static_cast<uint16_t>(hd.Method));
            tv.InternalAttr = 32;
            tv.ExternalAttr = hd.FileAttr;
            tv.FileComment.clear();
            tv.ReportMember(0); // the library does not tell header positions
            if (RARProcessFile(handle, RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS) return;
        }
    }
};

} // namespace

std::unique_ptr<TListFormat> MakeRarFormat(TZipTV& tv) {
    return std::make_unique<TRarFormat>(tv);
}
