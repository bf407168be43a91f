#pragma once
// File hashes (MD5, SHA-1, CRC-32) and the incremental CRC-32 object.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Qvn::ResourceManagement {

// CRC-32 with a choosable polynomial (reflected) and seed; the defaults give the standard
// CRC-32 of zlib, ZIP and PNG.
class Crc32 {
public:
    static constexpr uint32_t DefaultPolynomial = 0xEDB88320u;
    static constexpr uint32_t DefaultSeed = 0xFFFFFFFFu;
    using Table = std::array<uint32_t, 256>;

    Crc32();
    Crc32(uint32_t polynomial, uint32_t seed);

    void Initialize() { m_Hash = m_Seed; }
    void HashCore(std::span<const uint8_t> buffer, size_t start, size_t length);
    // The complement of the register, most significant byte first; also kept as Hash().
    std::array<uint8_t, 4> HashFinal();
    const std::array<uint8_t, 4>& Hash() const { return m_Value; }

    static uint32_t Compute(std::span<const uint8_t> buffer);
    static uint32_t Compute(uint32_t seed, std::span<const uint8_t> buffer);
    static uint32_t Compute(uint32_t polynomial, uint32_t seed, std::span<const uint8_t> buffer);

    // The default polynomial's table is built once and copied out; any other polynomial
    // gets a table built for this call.
    static Table InitializeTable(uint32_t polynomial);
    // The register after the bytes, without the final complement.
    static uint32_t CalculateHash(const Table& table, uint32_t seed, std::span<const uint8_t> buffer,
                                  size_t start, size_t size);

private:
    Table m_Table;
    bool m_Default;  // default polynomial: zlib's crc32 does the work
    uint32_t m_Hash;
    uint32_t m_Seed;
    std::array<uint8_t, 4> m_Value{};
};

class HashHelper {
public:
    // Lower-case hex digests of a file; "" (logged) when the file is missing. A read
    // failure of an existing file throws std::runtime_error.
    static std::string GetMD5(const std::string& fileName);
    static std::string GetSHA1(const std::string& fileName);
    // 0 (logged) when the file is missing.
    static uint32_t GetCRC32(const std::string& fileName);

    static std::string MD5Hex(std::span<const uint8_t> data);
    static std::string ToHex(std::span<const uint8_t> digest);
};

}  // namespace Qvn::ResourceManagement
