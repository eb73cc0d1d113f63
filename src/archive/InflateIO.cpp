/*
 * Buffers source bytes for the bit reader, and keeps output behind History bytes of history that
 * go to the sink only after being overtaken.
 */
#include "archive/InflateIO.h"

#include <algorithm>
#include <cstring>

TBitInput::TBitInput(TDecodeSource& source) : m_source(source), m_buffer(new uint8_t[BufferSize]) {}

void TBitInput::Feed() {
    // Once the source has returned 0 it is not asked again.
    if (m_pos == m_end && !m_ended) {
        m_end = m_source.Get(m_buffer.get(), BufferSize);
        m_pos = 0;
        m_ended = m_end == 0;
    }
    if (m_pos < m_end) {
        m_bits |= uint64_t(m_buffer[m_pos++]) << m_count;
    } else {
        // A zero byte past the end; the bits above m_count are already zero.
        m_padding += 8;
    }
    m_count += 8;
}

TDecodeWindow::TDecodeWindow(TDecodeSink& sink)
    : m_sink(sink), m_buf(new uint8_t[History + Chunk]) {
    std::memset(m_buf.get(), 0, History);
}

bool TDecodeWindow::Copy(size_t distance, size_t count) {
    while (count > 0) {
        if (m_pos == History + Chunk && !Flush()) return false;
        // m_pos never drops below History, so the source stays inside the buffer.
        const size_t n = std::min(count, History + Chunk - m_pos);
        uint8_t* out = m_buf.get() + m_pos;
        const uint8_t* from = out - distance;
        // Copies byte by byte, so a distance shorter than count repeats new output: distance 1,
        // count 4 writes the last byte four times.
        for (size_t i = 0; i < n; ++i)
            out[i] = from[i];
        m_pos += n;
        m_total += n;
        count -= n;
    }
    return true;
}

bool TDecodeWindow::Flush() {
    if (m_pos == History) return true;
    if (!m_sink.Put(m_buf.get() + History, m_pos - History)) return false;
    // The newest History bytes move to the front so that later copies still reach them.
    std::memmove(m_buf.get(), m_buf.get() + m_pos - History, History);
    m_pos = History;
    return true;
}
