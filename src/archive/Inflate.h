// The deflate decoder (stored, fixed and dynamic Huffman blocks) shared by
// the ZIP and GZIP extractors.
//
// Speed: the input is read in 32 KB pieces and taken 64 bits at a time;
// literal/length and distance codes are looked up in two-level tables; the
// output collects in a 256 KB area behind the 32 KB of history that back
// references need, and goes to the sink in those large pieces.
//
// Every table index, code length, repeat count and distance is checked: damaged
// data end in a TDecodeStatus, never in a read or write outside the buffers.
#pragma once

#include "archive/InflateHuffman.h"
#include "archive/InflateIO.h"

#include <cstdint>
#include <memory>
#include <string>

class TInflater {
public:
    TInflater();
    ~TInflater();
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    // Decodes one deflate stream from source into sink, up to and including
    // its final block. Input after the final block is left unused.
    TDecodeStatus Inflate(TDecodeSource& source, TDecodeSink& sink);

    // Bytes of the source the stream took (after a successful Inflate): the
    // data that follow it start there.
    uint64_t InputUsed() const { return m_inputUsed; }
    uint64_t OutputSize() const { return m_outputSize; }

private:
    struct TState;
    std::unique_ptr<TState> m_state;
    uint64_t m_inputUsed = 0;
    uint64_t m_outputSize = 0;
};

// Convenience for tests and tools: inflates a whole buffer into a string.
TDecodeStatus InflateBuffer(const uint8_t* data, size_t size, std::string& out,
                            uint64_t* inputUsed = nullptr);
