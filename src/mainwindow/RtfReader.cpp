#include "mainwindow/RtfReader.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Groups deeper than this share the state of the deepest kept one: text
// still shows, the stack cannot grow with the input.
constexpr int kMaxDepth = 256;
// Digits of a control word's number beyond these are read and dropped.
constexpr int kMaxDigits = 10;

// Saved on "{" and restored on "}". Nested groups inherit Skip, so everything inside a skipped
// destination stays hidden until that destination's closing brace.
struct TState {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Skip = false;   // inside a destination that is not shown
    int UnicodeSkip = 1; // fallback characters after \uN
};

// One byte of text in an 8-bit code page.
class TCodePage {
public:
    // Until an \ansicpg word arrives, bytes above 0x7F decode as windows-1252.
    TCodePage() { Set(1252); }
    // Only 437, 850 and 1250 to 1258 get their own decoder; any other number falls back to
    // windows-1252. For example, Set(1251) builds "windows-1251" and Set(65001) builds
    // "windows-1252".
    void Set(int codePage) {
        QByteArray name;
        if (codePage == 437 || codePage == 850)
            name = "IBM" + QByteArray::number(codePage);
        else if (codePage >= 1250 && codePage <= 1258)
            name = "windows-" + QByteArray::number(codePage);
        else
            name = "windows-1252";
        // Asking again for the table already built costs nothing, so repeated \ansicpg words do
        // not rebuild it.
        if (name == m_name) return;
        m_name = name;
        QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            QString s = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1)) : QString();
            // A byte that does not decode to exactly one UTF-16 unit, or any byte when the decoder
            // is invalid, keeps its own value below 0x80 and becomes U+FFFD above it. For example,
            // 0x41 gives 'A' and 0x80 gives U+FFFD.
            m_table[size_t(b)] = s.size() == 1 ? s[0] : QChar(b < 0x80 ? char16_t(b) : 0xFFFD);
        }
    }
    QChar operator()(uint8_t b) const { return m_table[b]; }

private:
    QByteArray m_name;
    std::array<QChar, 256> m_table{};
};

// ASCII letters only, independent of locale, because control words consist of ASCII letters.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The -1 for a non-hex character is how ControlSymbol rejects a broken \' escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Destinations whose text is never shown.
bool IsSkippedDestination(const QByteArray& word) {
    static const char* const skipped[] = {
        "fonttbl",   "colortbl",          "stylesheet", "info",      "pict",
        "object",    "objdata",           "header",     "footer",    "headerl",
        "headerr",   "headerf",           "footerl",    "footerr",   "footerf",
        "listtable", "listoverridetable", "rsidtbl",    "themedata", "colorschememapping",
        "datastore", "latentstyles",      "xmlnstbl",   "filetbl",   "revtbl",
        "generator", "pgdsctbl",          "fldinst",    "bkmkstart", "bkmkend",
        "field",     "nonshppict",        "template",   "userprops", "docvar",
        "mmathPr",
    };
    // A linear scan of the list, run only for the first control word of a group.
    for (const char* name : skipped)
        if (word == name) return true;
    return false;
}

class TRtfParser {
public:
    explicit TRtfParser(const QByteArray& bytes) : m_data(bytes) {}

    // Raw CR and LF bytes in the source are not text. The final Flush emits the last pending run.
    // Moving m_runs out leaves the parser empty, so each parser runs once.
    std::vector<TRtfRun> Run() {
        const qsizetype n = m_data.size();
        while (m_pos < n) {
            const char c = m_data[m_pos++];
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                CloseGroup();
                break;
            case '\\':
                ControlWord();
                break;
            case '\r':
            case '\n':
                break;
            default:
                Byte(uint8_t(c));
                break;
            }
        }
        Flush();
        return std::move(m_runs);
    }

private:
    // Past kMaxDepth the state is not saved, but the depth is still counted, so the matching "}"
    // braces stay paired. m_groupStart marks the next token as a possible destination name.
    void OpenGroup() {
        if (m_depth < kMaxDepth) m_stack[size_t(m_depth)] = m_state;
        ++m_depth;
        m_groupStart = true;
    }

    // A level deeper than the stack keeps the current state. For example, going from depth 300 to
    // 299 restores nothing, while reaching 255 restores m_stack[255], which was saved when that
    // group opened.
    void CloseGroup() {
        m_groupStart = false;
        if (m_depth == 0) return; // an unbalanced "}" is ignored
        --m_depth;
        if (m_depth < kMaxDepth) SetState(m_stack[size_t(m_depth)]);
    }

    // Flushing before the look changes keeps the pending text in the look it was typed with. A
    // change of Skip or UnicodeSkip alone does not split the run.
    void SetState(const TState& state) {
        if (state.Bold != m_state.Bold || state.Italic != m_state.Italic ||
            state.Underline != m_state.Underline)
            Flush();
        m_state = state;
    }

    // Called with the backslash already consumed; a trailing backslash at the very end does
    // nothing. groupStart is captured and then cleared, so only the first token after "{" can name
    // a destination.
    void ControlWord() {
        const qsizetype n = m_data.size();
        if (m_pos >= n) return;
        const char c = m_data[m_pos];
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        if (!IsLetter(c)) {
            ++m_pos;
            ControlSymbol(c, groupStart);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < n && IsLetter(m_data[m_pos]) && m_pos - start < 32)
            ++m_pos;
        while (m_pos < n && IsLetter(m_data[m_pos]))
            ++m_pos; // overlong words are cut
        const QByteArray word = m_data.mid(start, std::min<qsizetype>(m_pos - start, 32));
        bool hasParam = false;
        bool negative = false;
        int64_t param = 0;
        if (m_pos < n && m_data[m_pos] == '-' && m_pos + 1 < n && IsDigit(m_data[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < n && IsDigit(m_data[m_pos])) {
            // Ten digits at most reach param, so the value stays below 10^10 and int64 cannot
            // overflow. Further digits are consumed and dropped.
            if (digits++ < kMaxDigits) param = param * 10 + (m_data[m_pos] - '0');
            hasParam = true;
            ++m_pos;
        }
        if (negative) param = -param;
        // A single space after a control word is its delimiter and is not text.
        if (m_pos < n && m_data[m_pos] == ' ') ++m_pos;
        Apply(word, hasParam, param, groupStart);
    }

    void ControlSymbol(char c, bool groupStart) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Text(QChar(QLatin1Char(c)));
            break;
        case '~':
            Text(QChar(0x00A0));
            break;
        case '_':
            Text(QChar(0x2011));
            break;
        case '\'': {
            const qsizetype n = m_data.size();
            int value = -1;
            if (m_pos + 1 < n) {
                const int hi = HexValue(m_data[m_pos]), lo = HexValue(m_data[m_pos + 1]);
                if (hi >= 0 && lo >= 0) value = hi * 16 + lo;
            }
            if (value < 0) break; // a broken escape shows nothing
            m_pos += 2;
            if (m_pendingSkip > 0) {
                --m_pendingSkip;
                break;
            }
            Text(m_codePage(uint8_t(value)));
            break;
        }
        // Only the first token of a group can mark it. Since no optional destination is known
        // here, every {\* ...} group is hidden.
        case '*':
            // An optional destination: shown only when known, and none is.
            if (groupStart) m_state.Skip = true;
            break;
        case '\r':
        case '\n':
            Text(QChar(u'\n'));
            break;
        default:
            break; // "\-" (optional hyphen), "\|", "\:" and others show nothing
        }
    }

    // A word with no number, or with a non-zero number, switches its style on. For example, "\b"
    // and "\b1" set bold, and "\b0" clears it.
    void Apply(const QByteArray& word, bool hasParam, int64_t param, bool groupStart) {
        if (groupStart && IsSkippedDestination(word)) {
            m_state.Skip = true;
            return;
        }
        const bool on = !hasParam || param != 0;
        TState next = m_state;
        if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
            Text(QChar(u'\n'));
        } else if (word == "tab" || word == "cell") {
            Text(QChar(u'\t'));
        } else if (word == "b") {
            next.Bold = on;
        } else if (word == "i") {
            next.Italic = on;
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw") {
            next.Underline = on;
        } else if (word == "ulnone") {
            next.Underline = false;
        } else if (word == "plain") {
            next.Bold = next.Italic = next.Underline = false;
        } else if (word == "uc") {
            next.UnicodeSkip = hasParam ? int(std::clamp<int64_t>(param, 0, 16)) : 1;
        } else if (word == "u") {
            if (hasParam) {
                int64_t code = param;
                // Negative values are signed 16-bit code units. For example, -3913 + 65536 gives
                // 61623, that is U+F0B7. Anything still outside 0 to 0xFFFF shows as U+FFFD.
                if (code < 0) code += 65536;
                if (code >= 0 && code <= 0xFFFF)
                    Text(QChar(char16_t(code)));
                else
                    Text(QChar(0xFFFD));
            }
            // Returns early, so the new skip count survives this call. Every other control word
            // resets the count to 0 at the end of this method.
            m_pendingSkip = m_state.UnicodeSkip;
            return;
        } else if (word == "ansicpg") {
            if (hasParam) m_codePage.Set(int(std::clamp<int64_t>(param, 0, 65535)));
        } else if (word == "emdash") {
            Text(QChar(0x2014));
        } else if (word == "endash") {
            Text(QChar(0x2013));
        } else if (word == "bullet") {
            Text(QChar(0x2022));
        } else if (word == "lquote") {
            Text(QChar(0x2018));
        } else if (word == "rquote") {
            Text(QChar(0x2019));
        } else if (word == "ldblquote") {
            Text(QChar(0x201C));
        } else if (word == "rdblquote") {
            Text(QChar(0x201D));
        } else if (word == "bin") {
            // Binary data of the given length follows: skip it whole.
            const int64_t length = hasParam ? std::max<int64_t>(param, 0) : 0;
            // The skip length is clamped to the end of the data; a negative length or a missing
            // number skips nothing.
            m_pos = qsizetype(std::min<int64_t>(m_data.size(), m_pos + length));
        }
        m_pendingSkip = 0;
        SetState(next);
    }

    // Any text byte ends the window in which a word could name a destination. While fallback
    // characters are pending, the byte is consumed unseen.
    void Byte(uint8_t b) {
        m_groupStart = false;
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        Text(m_codePage(b));
    }

    // Dropped entirely inside a skipped destination. The run's look is taken only at its first
    // character.
    void Text(QChar ch) {
        if (m_state.Skip) return;
        if (m_current.Text.isEmpty()) {
            m_current.Bold = m_state.Bold;
            m_current.Italic = m_state.Italic;
            m_current.Underline = m_state.Underline;
        }
        m_current.Text.append(ch);
    }

    // Joining a run with a previous run of the same look means neighbouring runs in the result
    // always differ in look.
    void Flush() {
        if (m_current.Text.isEmpty()) return;
        if (!m_runs.empty()) {
            TRtfRun& last = m_runs.back();
            if (last.Bold == m_current.Bold && last.Italic == m_current.Italic &&
                last.Underline == m_current.Underline) {
                last.Text += m_current.Text;
                m_current.Text.clear();
                return;
            }
        }
        m_runs.push_back(std::move(m_current));
        m_current = TRtfRun{};
    }

    // Only a reference is held: the bytes passed in must outlive the parser.
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    int m_depth = 0;
    bool m_groupStart = false;
    int m_pendingSkip = 0;
    TState m_state;
    // A fixed array, so deep nesting never grows memory.
    std::array<TState, kMaxDepth> m_stack{};
    TCodePage m_codePage;
    TRtfRun m_current;
    std::vector<TRtfRun> m_runs;
};

} // namespace

// The "{\rtf" header is not checked; any bytes are parsed.
std::vector<TRtfRun> ReadRtf(const QByteArray& bytes) {
    return TRtfParser(bytes).Run();
}

// A case-sensitive match on the first five bytes only.
bool LooksLikeRtf(const QByteArray& bytes) {
    return bytes.startsWith("{\\rtf");
}
