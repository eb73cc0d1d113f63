/*
 * Keeps the three keys of traditional ZIP encryption. Every byte, whether from the password or
 * plain data, moves them forward, and a password is tested by decrypting the 12-byte header.
 */
#include "archive/ZipCrypt.h"

#include "archive/Crc.h"

namespace {
inline uint32_t CrcStep(uint32_t crc, uint8_t b) {
    return Crc32Table()[(crc ^ b) & 0xFF] ^ (crc >> 8);
}
} // namespace

void TZipCrypt::UpdateKeys(uint8_t plain) {
    m_key0 = CrcStep(m_key0, plain);
    m_key1 = (m_key1 + (m_key0 & 0xFF)) * 134775813u + 1;
    m_key2 = CrcStep(m_key2, uint8_t(m_key1 >> 24));
}

void TZipCrypt::Init(const std::string& password) {
    m_key0 = 0x12345678;
    m_key1 = 0x23456789;
    m_key2 = 0x34567890;
    for (char c : password)
        UpdateKeys(uint8_t(c));
}

bool TZipCrypt::TryPassword(const std::string& password, const uint8_t* header, uint8_t check) {
    if (password.empty()) return false;
    Init(password);
    uint8_t copy[HeaderSize];
    // Only a copy is decrypted; the keys are left advanced past the header, ready for the data.
    for (size_t i = 0; i < HeaderSize; ++i)
        copy[i] = DecryptByte(header[i]);
    return copy[HeaderSize - 1] == check;
}
