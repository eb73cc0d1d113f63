#include "core/DescFiles.h"

#include "settings/Settings.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

// ---- Code page 437 ----

// Bytes 0x80-0xFF of code page 437. Bytes below 0x80 are ASCII: the control
// characters stay control characters (Ctrl-Z must stay Ctrl-Z for the trims).
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

constexpr char16_t kDosBlank = 0x00A0; // byte 0xFF of code page 437
constexpr char16_t kMiddleDot = 0x00B7;
constexpr char16_t kBullet = 0x2022;

// The OEM bytes of the translation table and what each becomes.
struct TBoxRule {
    char16_t Replacement;
    const char* OemBytes;
};
const TBoxRule kBoxRules[] = {
    {u'+', "\xC9\xBB\xC8\xBC\xCE\xDA\xBF\xC0\xD9\xC3\xC5\xD5\xB8\xD6\xB7\xD8\xD7\xD4\xBE\xD3\xBD"},
    {u'-', "\xCD\xCB\xCA\xC4\xC2\xC1\xD1\xD2\xCF\xD0"},
    {u'|', "\xBA\xCC\xB9\xB3\xB4\xC6\xB5\xC7\xB6"},
    {kMiddleDot, "\xFA"},
    {kBullet, "\xF9\xF8\xFE"},
    {u'#', "\xF0\xDB\xDC\xDD\xDE\xDF\xB0\xB1\xB2"},
};

// Replacement per decoded character, built once. A single lookup per
// character means no replacement is ever replaced again.
struct TBoxMap {
    std::vector<std::pair<char16_t, char16_t>> Pairs; // sorted by source
    TBoxMap() {
        for (const TBoxRule& rule : kBoxRules)
            for (const char* p = rule.OemBytes; *p; ++p)
                Pairs.emplace_back(kCp437High[uint8_t(*p) - 0x80], rule.Replacement);
        std::sort(Pairs.begin(), Pairs.end());
    }
    bool Find(char16_t c, char16_t& out) const {
        auto it = std::lower_bound(Pairs.begin(), Pairs.end(), std::make_pair(c, char16_t(0)));
        if (it == Pairs.end() || it->first != c) return false;
        out = it->second;
        return true;
    }
};

const TBoxMap& BoxMap() {
    static const TBoxMap map;
    return map;
}

bool IsTrimChar(QChar c) {
    const char16_t u = c.unicode();
    return u == 9 || u == 26 || u == 32 || u == kDosBlank;
}

bool IsTrailingChar(QChar c) {
    const char16_t u = c.unicode();
    return IsTrimChar(c) || u == 10 || u == 13;
}

// Cuts to at most n characters without splitting a surrogate pair.
void CutChars(QString& s, qsizetype n) {
    if (s.size() <= n) return;
    if (n > 0 && s.at(n - 1).isHighSurrogate()) --n;
    s.truncate(n);
}

// ---- Description sources ----

const char* const kSourceNames[4] = {"FILE_ID.DIZ", "FILES.BBS", "DESCRIPT.ION", "Compressed"};

} // namespace

QStringList DefaultDescSourceItems() {
    return {QStringLiteral("FILE_ID.DIZ (multi-line text description)"),
            QStringLiteral("DESCRIPT.ION (4DOS/NDOS descriptions)"),
            QStringLiteral("FILES.BBS (standard BBS descriptions)"),
            QStringLiteral("Compressed file's comment if available")};
}

QStringList DescSourceItems() {
    QStringList items;
    for (const TDescSourceItem& item : Settings().ImportDescList)
        items << DescSourceText(item.Id);
    return items;
}

int GetDescSourceIndex(const QStringList& items, int id) {
    if (id < 0 || id > 3) return -1;
    const QLatin1String name(kSourceNames[id]);
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).startsWith(name, Qt::CaseInsensitive)) return i;
    return -1;
}

int GetDescSourceIndex(int id) {
    return GetDescSourceIndex(DescSourceItems(), id);
}

int GetDescSourceAt(const QStringList& items, int position) {
    for (int id = 0; id < 4; ++id)
        if (GetDescSourceIndex(items, id) == position) return id;
    return 255;
}

int GetDescSourceAt(int position) {
    return GetDescSourceAt(DescSourceItems(), position);
}

// ---- Decoding and the line reader ----

namespace {

// Where an incomplete UTF-8 character at the end of bytes begins; -1 when
// the bytes do not end in one.
qsizetype IncompleteUtf8Tail(const QByteArray& bytes) {
    const qsizetype n = bytes.size();
    for (qsizetype i = n - 1; i >= 0 && i >= n - 3; --i) {
        const uint8_t b = uint8_t(bytes[i]);
        if ((b & 0xC0) == 0x80) continue;
        const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return n - i < need ? i : -1;
    }
    return -1;
}

bool HasNonAscii(QByteArrayView bytes) {
    for (char c : bytes)
        if (uint8_t(c) >= 0x80) return true;
    return false;
}

} // namespace

QString DecodeDescText(const QByteArray& bytes, bool* cp437) {
    if (cp437) *cp437 = false;
    // Stateless: an incomplete character at the end is an error, not state
    // kept for more input (code page 437 text often ends in such a byte).
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // Text cut at a byte bound may end inside a UTF-8 character: when all
    // before it is UTF-8 that goes beyond ASCII, only that character goes.
    if (const qsizetype tail = IncompleteUtf8Tail(bytes); tail >= 0) {
        const QByteArray head = bytes.left(tail);
        QStringDecoder headDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = headDecoder.decode(head);
        if (!headDecoder.hasError() && HasNonAscii(head)) return text;
    }
    if (cp437) *cp437 = true;
    text.resize(bytes.size());
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        out[i] = QChar(b < 0x80 ? char16_t(b) : kCp437High[b - 0x80]);
    }
    return text;
}

TDescTextFile::TDescTextFile() = default;
TDescTextFile::~TDescTextFile() = default;

bool TDescTextFile::Open(const QString& fileName) {
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly)) return false;
    m_owned = std::move(file);
    OpenDevice(m_owned.get());
    return true;
}

void TDescTextFile::OpenData(const QByteArray& bytes) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    m_owned = std::move(buffer);
    OpenDevice(m_owned.get());
}

void TDescTextFile::OpenDevice(QIODevice* device) {
    if (device != m_owned.get()) m_owned.reset();
    m_device = device;
    m_buffer.clear();
    m_pos = 0;
    m_deviceEnd = false;
    m_error = false;
    m_limit = -1;
    m_taken = 0;
    m_cut = false;
    m_firstLine = true;
    FilesBbsLookahead.clear();
}

bool TDescTextFile::fill() {
    if (!m_device || m_deviceEnd || m_error) return false;
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    char chunk[16384];
    qint64 want = sizeof chunk;
    if (m_limit >= 0) {
        if (m_taken >= m_limit) {
            // One byte more tells whether the file goes on past the limit.
            const qint64 more = m_device->read(chunk, 1);
            m_error = more < 0;
            m_cut = more > 0;
            m_deviceEnd = true;
            return false;
        }
        want = std::min(want, m_limit - m_taken);
    }
    const qint64 n = m_device->read(chunk, want);
    if (n < 0) {
        m_error = true;
        return false;
    }
    if (n == 0) {
        m_deviceEnd = true;
        return false;
    }
    m_taken += n;
    m_buffer.append(chunk, n);
    return true;
}

bool TDescTextFile::AtEnd() {
    if (m_pos < m_buffer.size()) return false;
    return !fill();
}

QByteArray TDescLine::BytesOf(qsizetype from, qsizetype n) const {
    // Code page 437 has one character per byte; UTF-8 text is its bytes.
    return Cp437 ? Bytes.mid(from, n) : Text.mid(from, n).toUtf8();
}

QString TDescLine::TextFrom(qsizetype from, bool* cp437) const {
    // Only a line whose name holds bytes beyond ASCII may be UTF-8 after it.
    if (!Cp437 || !HasNonAscii(QByteArrayView(Bytes.constData(), std::min(from, Bytes.size())))) {
        if (cp437) *cp437 = Cp437;
        return Text.mid(from);
    }
    return DecodeDescText(Bytes.mid(from), cp437);
}

bool TDescTextFile::ReadLine(QString& line) {
    TDescLine read;
    const bool ok = ReadLine(read);
    line = read.Text;
    m_sawCp437 = m_sawCp437 || read.Cp437;
    return ok;
}

bool TDescTextFile::ReadLine(TDescLine& line) {
    line = TDescLine();
    m_last = TDescLine();
    if (AtEnd()) return false;
    const bool first = m_firstLine;
    m_firstLine = false;
    QByteArray bytes;
    bool ended = false; // the line has its line end
    for (;;) {
        qsizetype i = m_pos;
        const qsizetype n = m_buffer.size();
        while (i < n && m_buffer[i] != '\r' && m_buffer[i] != '\n')
            ++i;
        // Three bytes past the bound show whether the cut splits a character.
        const qsizetype room = kMaxDescLineBytes + 3 - bytes.size();
        bytes.append(m_buffer.constData() + m_pos, std::min(i - m_pos, room));
        m_pos = i;
        if (i < n) {
            ended = true;
            const char end = m_buffer[i];
            ++m_pos;
            if (end == '\r' && (m_pos < m_buffer.size() || fill()) && m_buffer[m_pos] == '\n')
                ++m_pos;
            break;
        }
        if (!fill()) break; // a last line without a line end
    }
    if (m_error || (m_cut && !ended)) return false;
    if (bytes.size() > kMaxDescLineBytes) {
        // Cut before a UTF-8 character that the bound would split; bytes
        // that are not UTF-8 there keep the whole bound.
        qsizetype n = kMaxDescLineBytes;
        while (n > kMaxDescLineBytes - 3 && (uint8_t(bytes[n]) & 0xC0) == 0x80)
            --n;
        if ((uint8_t(bytes[n]) & 0xC0) == 0x80) n = kMaxDescLineBytes;
        bytes.truncate(n);
    }
    if (first && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    line.Text = DecodeDescText(bytes, &line.Cp437);
    line.Bytes = std::move(bytes);
    m_last = line;
    return true;
}

// ---- DESCRIPT.ION ----

namespace {

// The parts of a DESCRIPT.ION line: the name is [nameFrom, nameFrom +
// nameLength), without its double quotes; the description starts at
// textFrom. False when the line holds no entry.
bool SplitDescriptIonLine(const QString& line, qsizetype& nameFrom, qsizetype& nameLength,
                          qsizetype& textFrom) {
    // sep: index of the separator, -1 when there is none.
    qsizetype sep = -1;
    const bool quoted = line.startsWith(u'"');
    if (quoted) {
        const qsizetype close = line.indexOf(u'"', 1);
        // Without a closing quote the name runs to the first space.
        sep = close >= 0 ? close + 1 : line.indexOf(u' ');
    } else {
        sep = line.indexOf(u' ');
    }
    if (sep <= 0 || sep >= line.size()) return false;
    qsizetype start = sep;
    while (start < line.size() && line.at(start) == u' ')
        ++start;
    if (start >= line.size() || line.at(start).unicode() < u'!') return false;
    nameFrom = quoted ? 1 : 0;
    qsizetype nameEnd = sep;
    if (quoted && nameEnd - 1 >= nameFrom && line.at(nameEnd - 1) == u'"') --nameEnd;
    nameLength = nameEnd - nameFrom;
    textFrom = start;
    return true;
}

} // namespace

bool ParseDescriptIonLine(const TDescLine& line, QString& name, QString& description,
                          QByteArray* nameBytes, bool* cp437) {
    name.clear();
    description.clear();
    if (nameBytes) nameBytes->clear();
    if (cp437) *cp437 = false;
    qsizetype nameFrom = 0, nameLength = 0, textFrom = 0;
    if (!SplitDescriptIonLine(line.Text, nameFrom, nameLength, textFrom)) return false;
    name = line.Text.mid(nameFrom, nameLength);
    if (nameBytes) *nameBytes = line.BytesOf(nameFrom, nameLength);
    description = line.TextFrom(textFrom, cp437);
    CutChars(description, kMaxDescLength);
    return true;
}

bool ParseDescriptIonText(const QString& line, QString& name, QString& description) {
    TDescLine read;
    read.Text = line;
    return ParseDescriptIonLine(read, name, description);
}

bool ParseDescriptIonLine(TDescTextFile& file, QString& name, QString& description,
                          QByteArray* nameBytes) {
    name.clear();
    description.clear();
    if (nameBytes) nameBytes->clear();
    TDescLine line;
    if (!file.ReadLine(line)) return false;
    bool cp437 = false;
    if (!ParseDescriptIonLine(line, name, description, nameBytes, &cp437)) return false;
    file.m_sawCp437 = file.m_sawCp437 || cp437;
    return true;
}

// ---- FILES.BBS ----

namespace {

bool StartsAboveSpace(const QString& line) {
    return !line.isEmpty() && line.at(0).unicode() > u' ';
}

bool IsEntryLine(const QString& line) {
    return line.size() > 12 && StartsAboveSpace(line);
}

} // namespace

bool ReadFilesBbsEntry(TDescTextFile& file, QString& name, QString& description, int maxLines,
                       QByteArray* nameBytes) {
    name.clear();
    description.clear();
    if (nameBytes) nameBytes->clear();
    // The look-ahead is the line read last, as the readers keep it (primed
    // with the first line, or left by the entry before): its bytes are the
    // file's.
    TDescLine line;
    if (!file.FilesBbsLookahead.isEmpty()) {
        if (file.m_last.Text == file.FilesBbsLookahead)
            line = std::move(file.m_last);
        else
            line.Text = file.FilesBbsLookahead;
    }
    file.FilesBbsLookahead.clear();
    if (line.Text.isEmpty() && file.AtEnd()) return false;

    while (!IsEntryLine(line.Text)) {
        if (!file.ReadLine(line)) return false; // the end without a further entry, or a read error
    }

    const qsizetype space = line.Text.indexOf(u' ');
    const qsizetype column = space >= 0 ? space + 1 : 12;
    name = TrimTrailing(line.Text.left(column));
    if (nameBytes) *nameBytes = line.BytesOf(0, name.size());
    int count = 0;
    // Lines past maxLines are read but not kept.
    auto keeps = [&] { return !(maxLines > 0 && ++count > maxLines); };
    auto append = [&](QString part, bool cp437) {
        CutChars(part, kMaxDescLength);
        description += part;
        description += QLatin1String("\r\n");
        file.m_sawCp437 = file.m_sawCp437 || cp437;
    };
    // The entry's own line is the first description line, its text after
    // the name decoded on its own; each further line either continues it
    // or starts the next entry.
    if (keeps()) {
        bool cp437 = false;
        QString first = line.TextFrom(column, &cp437);
        append(std::move(first), cp437);
    }
    for (;;) {
        if (!file.ReadLine(line)) {
            if (file.Error()) return false;
            break;
        }
        if (description.size() >= kMaxDescLength) {
            file.FilesBbsLookahead = line.Text; // the rest of the entry is skipped by the next call
            break;
        }
        if (StartsAboveSpace(line.Text) && line.Text.size() > column) {
            file.FilesBbsLookahead = line.Text;
            break;
        }
        if (keeps()) append(line.Text.mid(column), line.Cp437);
    }

    if (description.endsWith(QLatin1String("\r\n"))) description.chop(2);
    CutChars(description, kMaxDescLength);
    return true;
}

// ---- Text clean-up ----

QString ReplaceBoxChars(const QString& text) {
    const TBoxMap& map = BoxMap();
    QString result = text;
    QChar* p = result.data();
    for (qsizetype i = 0; i < result.size(); ++i) {
        char16_t out;
        if (map.Find(p[i].unicode(), out)) p[i] = QChar(out);
    }
    return result;
}

QString TrimTrailing(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && IsTrailingChar(text.at(n - 1)))
        --n;
    return text.left(n);
}

QString NormalizeLines(const QString& text) {
    QString result;
    result.reserve(text.size() + 16);
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start <= n) {
        qsizetype end = start;
        while (end < n && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        qsizetype a = start, b = end;
        while (a < b && IsTrimChar(text.at(a)))
            ++a;
        while (b > a && IsTrimChar(text.at(b - 1)))
            --b;
        result += QStringView(text).mid(a, b - a);
        result += QLatin1String("\r\n");
        if (end >= n) break;
        const QChar c = text.at(end);
        start = end + 1;
        if (start < n && (text.at(start) == u'\r' || text.at(start) == u'\n') &&
            text.at(start) != c)
            ++start;
    }
    return TrimTrailing(result);
}

int FindLineBreak(const QString& text, int& length) {
    length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        length = 1;
        if (i + 1 < text.size()) {
            const QChar d = text.at(i + 1);
            if ((d == u'\r' || d == u'\n') && d != c) length = 2;
        }
        return int(i + 1);
    }
    return 0;
}

bool WrapText(QString& text, int width, int maxLines) {
    if (width < 1) return false;
    qsizetype pos = 0;
    int lines = 1;
    auto isBreakChar = [](QChar c) { return c == u' ' || c == u',' || c == u'-' || c == u'.'; };
    while (text.size() - pos > qsizetype(width) + 2) {
        // A line break of the text within the next width characters ends
        // this line there (LF alone counts too, texts from other systems).
        qsizetype brk = -1;
        for (qsizetype i = pos; i < pos + width; ++i)
            if (text.at(i) == u'\r' || text.at(i) == u'\n') {
                brk = i;
                break;
            }
        if (brk >= 0) {
            int len = 0;
            FindLineBreak(text.mid(brk, 2), len);
            pos = brk + len;
        } else {
            qsizetype at = pos + width;
            while (at >= pos + 2 && !isBreakChar(text.at(at)))
                --at;
            if (at < pos + 2) at = pos + width;
            if (text.at(at).isLowSurrogate())
                at += at - 1 > pos ? -1 : 1; // never split a surrogate pair
            text.insert(at, QLatin1String("\r\n"));
            pos = at + 2;
        }
        ++lines;
        if (maxLines > 0 && lines > maxLines) {
            text = TrimTrailing(text.left(pos));
            return true;
        }
    }
    return false;
}
