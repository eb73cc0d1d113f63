// Traditional ZIP decryption: three 32-bit keys driven by the password and
// by every plain byte, and the 12-byte header whose last byte tells whether
// a password is right (one chance in 256 that a wrong one passes; the CRC
// check catches those).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TZipCrypt {
public:
    static constexpr size_t HeaderSize = 12;

    // Resets the keys and feeds the password's bytes.
    void Init(const std::string& password);
    uint8_t DecryptByte(uint8_t c) {
        const uint32_t t = (m_key2 & 0xFFFF) | 2;
        const uint8_t plain = uint8_t(c ^ ((t * (t ^ 1)) >> 8));
        UpdateKeys(plain);
        return plain;
    }
    void Decrypt(uint8_t* data, size_t count) {
        for (size_t i = 0; i < count; ++i)
            data[i] = DecryptByte(data[i]);
    }
    // Starts with password and decrypts a copy of the encryption header:
    // true when its last byte equals check. The keys are then ready for the
    // member's data. An empty password never passes.
    bool TryPassword(const std::string& password, const uint8_t* header, uint8_t check);

private:
    void UpdateKeys(uint8_t plain);

    uint32_t m_key0 = 0x12345678;
    uint32_t m_key1 = 0x23456789;
    uint32_t m_key2 = 0x34567890;
};
