/*
 * Test helpers: SampleData builds a repeatable string from a xorshift generator, mixing words,
 * random bytes, runs, short repeats and far back-copies. RunTool starts an external program and
 * HaveTool looks one up on the search path. ReadFileBytes and WriteFileBytes move whole files,
 * giving an empty string or writing nothing when the file will not open. TBitWriter packs bits
 * least significant first into bytes.
 */
#include "InflateTestTools.h"

#include "support/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

std::string SampleData(size_t size, uint32_t seed) {
    static const char* const words[] = {"catalog ", "disk ", "folder ", "archive ", "member ",
                                        "the ",     "of ",   "and ",    "\r\n",     "size "};
    std::string s;
    s.reserve(size + 300);
    // The same seed always gives the same sequence.
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (s.size() < size) {
        // Out of 16: 9 words, 3 random bytes, 1 run of up to 299 bytes, 2 short repeats, 1 far
        // copy (only past 40000 bytes, otherwise nothing).
        const uint32_t kind = next() % 16;
        if (kind < 9) {
            s += words[next() % 10];
        } else if (kind < 12) {
            for (int i = int(next() % 40); i > 0; --i)
                s += char(next());
        } else if (kind < 13) {
            s.append(next() % 300, char(next()));
        } else if (kind < 15) {
            const size_t period = 2 + next() % 6;
            const std::string unit = s.size() > period ? s.substr(s.size() - period) : "ab";
            for (int i = int(next() % 30); i > 0; --i)
                s += unit;
        } else if (s.size() > 40000) {
            // a far copy, up to the 32 KB window
            const size_t dist = 1 + next() % 32768;
            const size_t len = 3 + next() % 256;
            const size_t from = s.size() - dist;
            // Byte by byte, so a copy longer than its distance repeats bytes it has just appended.
            for (size_t i = 0; i < len; ++i)
                s += s[from + i];
        }
    }
    // The last step can overshoot by a few hundred bytes, which is why the reserve adds 300.
    s.resize(size);
    return s;
}

QByteArray RunTool(const QString& program, const QStringList& args, const QString& dir,
                   int* exitCode) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(ToolEnvironment());
    p.start(program, args);
    if (!p.waitForStarted()) {
        if (exitCode) *exitCode = -1;
        return {};
    }
    // A tool waiting on standard input then sees its end.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // A crash reports -1, like a failed start.
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

bool HaveTool(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

std::string ReadFileBytes(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), size_t(b.size()));
}

void WriteFileBytes(const QString& fileName, const std::string& bytes) {
    QFile f(fileName);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes.data(), qint64(bytes.size()));
}

void TBitWriter::Put(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // Put(0b101, 3) on an empty writer leaves m_acc at 0b101.
        m_acc |= ((value >> i) & 1u) << m_count;
        if (++m_count == 8) {
            m_bytes += char(m_acc);
            m_acc = 0;
            m_count = 0;
        }
    }
}

void TBitWriter::PutCode(uint32_t code, unsigned length) {
    // PutCode(0b110, 3) sends 1, 1, 0, so m_acc holds 0b011.
    for (unsigned i = length; i > 0; --i)
        Put((code >> (i - 1)) & 1u, 1);
}

void TBitWriter::AlignToByte() {
    if (m_count) Put(0, 8 - m_count);
}

void TBitWriter::PutByte(uint8_t b) {
    Put(b, 8);
}

std::string TBitWriter::Bytes() const {
    std::string s = m_bytes;
    // The pending bits stay in place; the unused high bits are zero.
    if (m_count) s += char(m_acc);
    return s;
}
