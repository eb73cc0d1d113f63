#include "platform/rar/RarCrc.h"

#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// CRC-32 (reflected 0xEDB88320), eight bytes a step: the check of every
// extracted byte must not be what limits the speed.
uint32_t Crc32Table8(uint32_t crc, const void* data, size_t n) {
    static const std::vector<uint32_t> t = [] {
        std::vector<uint32_t> t(8 * 256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[size_t(k) * 256 + i] =
                    (t[size_t(k - 1) * 256 + i] >> 8) ^ t[t[size_t(k - 1) * 256 + i] & 0xFF];
        return t;
    }();
    auto p = static_cast<const uint8_t*>(data);
    while (n >= 8) {
        const uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                   uint32_t(p[3]) << 24);
        crc = t[7 * 256 + (lo & 0xFF)] ^ t[6 * 256 + ((lo >> 8) & 0xFF)] ^
              t[5 * 256 + ((lo >> 16) & 0xFF)] ^ t[4 * 256 + (lo >> 24)] ^ t[3 * 256 + p[4]] ^
              t[2 * 256 + p[5]] ^ t[1 * 256 + p[6]] ^ t[p[7]];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = t[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// Carry-less multiplication folds four 128-bit lanes by 512 bits a step,
// then into one lane; the remaining 16 bytes (a polynomial congruent to the
// data read) and the tail go through the table.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t Crc32Folded(uint32_t crc, const uint8_t* p,
                                                              size_t n) {
    // x^(512+32) and x^(512-32), x^(128+32) and x^(128-32) modulo the
    // polynomial, bit-reflected.
    const __m128i k512 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    auto load = [](const uint8_t* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x0 = Fold(x0, k512, load(p));
        x1 = Fold(x1, k512, load(p + 16));
        x2 = Fold(x2, k512, load(p + 32));
        x3 = Fold(x3, k512, load(p + 48));
    }
    x0 = Fold(Fold(Fold(x0, k128, x1), k128, x2), k128, x3);
    for (; n >= 16; p += 16, n -= 16)
        x0 = Fold(x0, k128, load(p));
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x0);
    return Crc32Table8(Crc32Table8(0, rest, 16), p, n);
}
#endif

} // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, size_t n) {
#if defined(__x86_64__)
    static const bool folding =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    if (folding && n >= 64) return Crc32Folded(crc, static_cast<const uint8_t*>(data), n);
#endif
    return Crc32Table8(crc, data, n);
}
