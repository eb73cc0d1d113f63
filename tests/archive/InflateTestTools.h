// Helpers of the decoder and extractor tests: sample data, the archivers
// run as oracles, and a bit writer for crafting damaged streams.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// Deterministic sample data of the given size: text with repeats, noise,
// long runs and short-period patterns, so that every kind of block and
// distance occurs.
std::string SampleData(size_t size, uint32_t seed);

// Runs program with args in dir; returns its standard output. exitCode gets
// the exit status (-1 when it could not be started).
QByteArray RunTool(const QString& program, const QStringList& args, const QString& dir,
                   int* exitCode = nullptr);
bool HaveTool(const QString& program);

std::string ReadFileBytes(const QString& fileName);
void WriteFileBytes(const QString& fileName, const std::string& bytes);

// Writes bits least significant first, as deflate reads them.
class TBitWriter {
public:
    void Put(uint32_t value, unsigned count);
    // A Huffman code is sent most significant bit first.
    void PutCode(uint32_t code, unsigned length);
    void AlignToByte();
    void PutByte(uint8_t b);
    std::string Bytes() const;

private:
    std::string m_bytes;
    uint32_t m_acc = 0;
    unsigned m_count = 0;
};
