#include "archive/MemberNames.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Code points of the DOS code page 437 from 0x80 on.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Length of the UTF-8 character starting at s[i], 0 when none starts there
// (overlong forms, surrogates and values past U+10FFFF are none).
size_t Utf8Length(const std::string& s, size_t i, char32_t* value = nullptr) {
    const uint8_t c = uint8_t(s[i]);
    if (c < 0x80) {
        if (value) *value = c;
        return 1;
    }
    const size_t n = c >= 0xC2 && c < 0xE0   ? 2
                     : c >= 0xE0 && c < 0xF0 ? 3
                     : c >= 0xF0 && c < 0xF5 ? 4
                                             : 0;
    if (n == 0 || i + n > s.size()) return 0;
    char32_t v = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const uint8_t b = uint8_t(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        v = (v << 6) | (b & 0x3F);
    }
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) ||
        (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    if (value) *value = v;
    return n;
}

// The length of the valid UTF-8 at the start of s; with nonAscii set when
// it holds a character beyond ASCII.
size_t ValidUtf8Prefix(const std::string& s, bool& nonAscii) {
    nonAscii = false;
    size_t i = 0;
    while (i < s.size()) {
        const size_t n = Utf8Length(s, i);
        if (n == 0) break;
        nonAscii = nonAscii || n > 1;
        i += n;
    }
    return i;
}

// True when s from `at` is the start of a UTF-8 character cut short.
bool CutCharacter(const std::string& s, size_t at) {
    const size_t left = s.size() - at;
    if (left == 0 || left > 3) return false;
    const uint8_t c = uint8_t(s[at]);
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (left >= need) return false;
    for (size_t k = at + 1; k < s.size(); ++k)
        if ((uint8_t(s[k]) & 0xC0) != 0x80) return false;
    return true;
}

// Code page 437 lies wholly in the first plane: three bytes at most.
void AppendUtf8(std::string& out, char16_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// Text compared without regard to case: code points case-folded, "/" read
// as "\"; a byte that starts no UTF-8 character stays a value of its own.
std::u32string Folded(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t v = 0;
        size_t n = Utf8Length(text, i, &v);
        if (n == 0) {
            v = 0xDC00 + uint8_t(text[i]); // a lone surrogate: never a character
            n = 1;
        } else if (v == '/') {
            v = '\\';
        } else {
            v = char32_t(u_foldCase(UChar32(v), U_FOLD_CASE_DEFAULT));
        }
        out += v;
        i += n;
    }
    return out;
}

// A byte compared without ASCII case, "/" read as "\".
char ByteNoCase(char c) {
    if (c == '/') return '\\';
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool SameBytesNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ByteNoCase(a[i]) != ByteNoCase(b[i])) return false;
    return true;
}

std::string BytesNoCase(std::string s) {
    for (char& c : s)
        c = ByteNoCase(c);
    return s;
}

bool EndsInSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// A stored path that may lie behind an absolute folder ("\..." or "X:...").
bool MayBeAbsolute(const std::string& stored) {
    return !stored.empty() &&
           (stored[0] == '\\' || stored[0] == '/' || (stored.size() >= 3 && stored[1] == ':'));
}

// The names of a folder path, without a drive and empty parts.
std::vector<std::u32string> FolderNames(const std::string& path) {
    std::vector<std::u32string> names;
    const std::u32string f = Folded(path);
    size_t from = f.size() >= 2 && f[1] == ':' ? 2 : 0;
    while (from < f.size()) {
        size_t to = f.find(U'\\', from);
        if (to == std::u32string::npos) to = f.size();
        if (to > from) names.push_back(f.substr(from, to - from));
        from = to + 1;
    }
    return names;
}

} // namespace

std::string MemberNameText(const std::string& stored) {
    bool nonAscii = false;
    const size_t valid = ValidUtf8Prefix(stored, nonAscii);
    if (valid == stored.size()) return stored;
    // A name cut at a byte bound may end inside a UTF-8 character: when all
    // before it is UTF-8 that goes beyond ASCII, only that character goes.
    if (nonAscii && CutCharacter(stored, valid)) return stored.substr(0, valid);
    std::string out;
    out.reserve(stored.size() * 2);
    for (const char ch : stored) {
        const uint8_t c = uint8_t(ch);
        AppendUtf8(out, c < 0x80 ? char16_t(c) : Cp437High[c - 0x80]);
    }
    return out;
}

std::string RootRelative(const std::string& path) {
    size_t from = 0;
    for (;;) {
        if (from < path.size() && (path[from] == '\\' || path[from] == '/'))
            from += 1;
        else if (path.size() - from >= 2 && path[from] == '.' &&
                 (path[from + 1] == '\\' || path[from + 1] == '/'))
            from += 2;
        else
            break;
    }
    return path.substr(from);
}

int MemberChoiceRank(const std::string& stored, const std::string& chosen,
                     const std::string& archiveFolder) {
    const std::string want = RootRelative(chosen);
    const std::string path = RootRelative(stored);
    if (want.empty() || path.empty()) return ChoiceNone;
    if (EndsInSeparator(want)) {
        // A folder: every member below it, by its bytes or read as text.
        if (path.size() > want.size() && SameBytesNoCase(path.substr(0, want.size()), want))
            return ChoiceBelow;
        const std::u32string folder = Folded(want), text = Folded(MemberNameText(path));
        return text.size() > folder.size() && text.compare(0, folder.size(), folder) == 0
                   ? ChoiceBelow
                   : ChoiceNone;
    }
    if (SameBytesNoCase(path, want)) return ChoiceExact;
    const std::u32string wanted = Folded(want);
    const std::u32string text = Folded(MemberNameText(path));
    if (text == wanted) return ChoiceExact;
    // The catalog cuts names at its length, at a character's start.
    if (chosen.size() + 3 >= CatalogNameBytes && text.size() > wanted.size() &&
        text.compare(0, wanted.size(), wanted) == 0)
        return ChoiceCut;

    // Behind an absolute folder: the stored path's last names, as many as
    // the chosen path has, are the chosen path.
    size_t parts = 1;
    for (const char c : want)
        if (c == '\\' || c == '/') ++parts;
    size_t split = stored.size();
    while (parts > 0 && split > 0) {
        --split;
        if (stored[split] == '\\' || stored[split] == '/') --parts;
    }
    if (parts > 0) return ChoiceNone;
    const std::string folder = stored.substr(0, split + 1);
    const bool absolute =
        folder[0] == '\\' || folder[0] == '/' || (folder.size() >= 3 && folder[1] == ':');
    if (!absolute || Folded(MemberNameText(stored.substr(split + 1))) != wanted) return ChoiceNone;
    const std::vector<std::u32string> a = FolderNames(folder), b = FolderNames(archiveFolder);
    int same = 0;
    while (size_t(same) < a.size() && size_t(same) < b.size() &&
           a[a.size() - 1 - same] == b[b.size() - 1 - same])
        ++same;
    return same;
}

bool IsChosenFolder(const std::string& stored, const std::string& chosen) {
    const std::string want = RootRelative(chosen);
    if (want.empty() || !EndsInSeparator(want)) return false;
    std::string path = RootRelative(stored);
    if (path.empty()) return false;
    if (!EndsInSeparator(path)) path += '\\';
    return SameBytesNoCase(path, want) || Folded(MemberNameText(path)) == Folded(want);
}

TMemberChoices::TMemberChoices(const std::vector<std::string>& chosen) : m_chosen(chosen) {
    for (size_t i = 0; i < m_chosen.size(); ++i) {
        const std::string& c = m_chosen[i];
        // Only these rank a member whose whole path is not the chosen one.
        if (EndsInSeparator(c) || c.size() + 3 >= CatalogNameBytes) {
            m_always.push_back(i);
            continue;
        }
        const std::string want = RootRelative(c);
        m_byText[Folded(want)].push_back(i);
        m_byBytes[BytesNoCase(want)].push_back(i);
    }
}

std::vector<size_t> TMemberChoices::Candidates(const std::string& stored) const {
    // Behind an absolute folder, any path may name it by its last names.
    if (MayBeAbsolute(stored)) {
        std::vector<size_t> all(m_chosen.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        return all;
    }
    std::vector<size_t> found = m_always;
    if (m_byText.empty()) return found;
    const std::string path = RootRelative(stored);
    if (const auto it = m_byText.find(Folded(MemberNameText(path))); it != m_byText.end())
        found.insert(found.end(), it->second.begin(), it->second.end());
    if (const auto it = m_byBytes.find(BytesNoCase(path)); it != m_byBytes.end())
        found.insert(found.end(), it->second.begin(), it->second.end());
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
