// The line grammar of the description files found on the media
// ("DESCRIPT.ION", "FILES.BBS"), the translation of DOS line-drawing
// characters, the text clean-up helpers shared by every description reader,
// and the mapping of the four description sources to the user's priority list.
//
// Description files are untrusted bytes. Each line is decoded on its own:
// UTF-8 where the bytes are valid UTF-8, else the DOS code page 437; an
// entry's description on its own again, so that a line whose name alone is
// no UTF-8 (a name in Latin-1, as the medium holds it) keeps UTF-8 text.
// The readers give each entry's name also as its bytes, which meet the
// names of the medium before any decoding. Lines are bounded (see
// kMaxDescLineBytes), so a file without line ends cannot make a reader hold
// more than that.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

// ---- Description sources -------------------------------------------------

// Source ids are the settings' TDescSource: 0 "FILE_ID.DIZ", 1 "FILES.BBS",
// 2 "DESCRIPT.ION", 3 archive comments (list items beginning "Compressed").

// The item texts of the priority list in their design order.
QStringList DefaultDescSourceItems();
// The item texts of the user's priority list, from the settings.
QStringList DescSourceItems();

// Position of source id in the list: the first item whose text begins with
// the source's name (case ignored); -1 when none.
int GetDescSourceIndex(const QStringList& items, int id);
int GetDescSourceIndex(int id);
// The source id at a position of the list; 255 when none.
int GetDescSourceAt(const QStringList& items, int position);
int GetDescSourceAt(int position);

// ---- Reading description files -------------------------------------------

constexpr int kMaxDescLength = 4096;       // characters kept per description
constexpr int kMaxDescLineBytes = 1 << 16; // bytes kept per line; the rest is skipped
constexpr int kDescriptIonWrapWidth = 50;  // DESCRIPT.ION descriptions are wrapped here

// How much of a description file the scan reads. FILE_ID.DIZ: its first
// 4095 bytes make the text. DESCRIPT.ION and FILES.BBS hold one entry per
// item of their folder, a DESCRIPT.ION line at most 511 bytes where DOS
// wrote it: even 30,000 described files stay below 16 MiB. That keeps every
// real file whole, while a huge or damaged one (a sparse file of gigabytes)
// costs the scan the reading of 16 MiB, a fraction of a second, instead of
// minutes.
constexpr qint64 kMaxFileIdDizBytes = 4095;
constexpr qint64 kMaxDescListFileBytes = qint64(16) << 20;

// Bytes of a description file as text: UTF-8 where valid, else code page 437.
// cp437, when given, tells which: only code page 437 text takes the box
// translation (a real "°" in UTF-8 text stays a degree sign).
QString DecodeDescText(const QByteArray& bytes, bool* cp437 = nullptr);

// A line of a description file as read: its text, its bytes (without the
// line end) and whether the text is code page 437.
struct TDescLine {
    QString Text;
    QByteArray Bytes;
    bool Cp437 = false;
    // The bytes that Text.mid(from, n) stands for in the file.
    QByteArray BytesOf(qsizetype from, qsizetype n) const;
    // Text.mid(from), decoded from its own bytes: a line that is no UTF-8
    // only before from (for its name) is UTF-8 text after it. cp437, when
    // given, tells which the text is.
    QString TextFrom(qsizetype from, bool* cp437) const;
};

// A description file read line by line. Lines end at CR LF, LF or CR.
class TDescTextFile {
public:
    TDescTextFile();
    ~TDescTextFile();
    TDescTextFile(const TDescTextFile&) = delete;
    TDescTextFile& operator=(const TDescTextFile&) = delete;

    // False when the file cannot be opened for reading.
    bool Open(const QString& fileName);
    // Reads from bytes in memory (a member taken out of an archive).
    void OpenData(const QByteArray& bytes);
    // Reads from a device opened for reading (not owned).
    void OpenDevice(QIODevice* device);
    // Reads no more than limit bytes of the file (negative: all of it). A
    // line that the limit cuts short is left out, as it would give a cut
    // description. Set after opening.
    void SetByteLimit(qint64 limit) { m_limit = limit; }
    // True once the reader stopped at the limit with more of the file left.
    bool Cut() const { return m_cut; }

    // True when no further line can be read (also after an error).
    bool AtEnd();
    // Reads the next line without its line end; false at the end or on a
    // read error (then Error() is true).
    bool ReadLine(QString& line);
    // The same with the line's bytes. A line read so counts towards
    // SawCp437 only where a reader takes its text as a description.
    bool ReadLine(TDescLine& line);
    bool Error() const { return m_error; }
    // True once a line, or a description, was read as code page 437 (a
    // DOS file).
    bool SawCp437() const { return m_sawCp437; }

    // The line read past the end of one FILES.BBS entry, handed to the next
    // call of ReadFilesBbsEntry. Empty when none. Readers prime it with the
    // file's first line.
    QString FilesBbsLookahead;

private:
    friend bool ParseDescriptIonLine(TDescTextFile&, QString&, QString&, QByteArray*);
    friend bool ReadFilesBbsEntry(TDescTextFile&, QString&, QString&, int, QByteArray*);
    bool fill();

    std::unique_ptr<QIODevice> m_owned;
    QIODevice* m_device = nullptr;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_deviceEnd = false;
    bool m_error = false;
    qint64 m_limit = -1;
    qint64 m_taken = 0; // bytes read from the device
    bool m_cut = false;
    bool m_sawCp437 = false;
    bool m_firstLine = true;
    TDescLine m_last; // the line read last
};

// Reads one line of a DESCRIPT.ION file: a name (in double quotes when it
// holds spaces), spaces, and the description. True when the line holds an
// entry. nameBytes, when given, receives the name as its bytes stand in the
// file.
bool ParseDescriptIonLine(TDescTextFile& file, QString& name, QString& description,
                          QByteArray* nameBytes = nullptr);
// The same grammar over one line already read; cp437, when given, tells
// whether the description is code page 437 text.
bool ParseDescriptIonLine(const TDescLine& line, QString& name, QString& description,
                          QByteArray* nameBytes = nullptr, bool* cp437 = nullptr);
bool ParseDescriptIonText(const QString& line, QString& name, QString& description);

// Reads one entry of a FILES.BBS file with its continuation lines, lines
// joined by CR LF. maxLines > 0 keeps at most that many lines (the rest of
// the entry is consumed). True when an entry was found. nameBytes as for
// ParseDescriptIonLine.
bool ReadFilesBbsEntry(TDescTextFile& file, QString& name, QString& description, int maxLines,
                       QByteArray* nameBytes = nullptr);

// ---- Text clean-up -------------------------------------------------------

// DOS line-drawing, block and bullet characters (as code page 437 decodes
// them) replaced by "+", "-", "|", "#", the middle dot and the bullet.
QString ReplaceBoxChars(const QString& text);
// Removes trailing tabs, line ends, Ctrl-Z, spaces and the DOS blank (0xFF
// of code page 437, U+00A0).
QString TrimTrailing(const QString& text);
// Every line trimmed, lines joined by CR LF, the end trimmed.
QString NormalizeLines(const QString& text);
// Inserts CR LF so that lines are about width characters long; with
// maxLines > 0 cuts the text after that many lines and returns true.
bool WrapText(QString& text, int width, int maxLines);
// 1-based position of the first CR or LF, 0 when none; length 2 for
// CR LF or LF CR, else 1.
int FindLineBreak(const QString& text, int& length);
