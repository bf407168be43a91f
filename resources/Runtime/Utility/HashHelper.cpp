/*
 * Computes MD5, SHA-1 and CRC-32 over files and bytes in memory, and turns errno values into
 * result codes. The file digests share one block reader, ReadFileBlocks, which passes each block
 * to a callback that updates an OpenSSL context or a Crc32 object. Crc32 carries its raw register
 * from block to block, so the split into blocks does not change the result, and the complement
 * comes once at the end. zlib does the work for the default polynomial, a 256-entry table for
 * others.
 */
#include "resources/Runtime/Utility/HashHelper.hpp"

#include <openssl/evp.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/Hex.hpp"
#include "resources/Runtime/Utility/RetrieveResult.hpp"

namespace Qvn::ResourceManagement {

int32_t HResult::FromErrno(int err) {
    if (err == 0) return 0;
    if (err == ENOSPC || err == EDQUOT) return ERROR_DISK_FULL;
    return E_FAIL;
}

namespace {

Crc32::Table BuildTable(uint32_t polynomial) {
    Crc32::Table t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i;
        // Each step drops the lowest bit and folds the polynomial in when that bit was 1. Entry
        // 128 shifts down to 1 in seven steps, and the eighth turns it into the polynomial itself.
        for (int j = 0; j < 8; ++j) entry = (entry & 1) ? (entry >> 1) ^ polynomial : entry >> 1;
        t[i] = entry;
    }
    return t;
}

// zlib's crc32 takes and returns the complemented register.
uint32_t ZlibRegister(uint32_t reg, std::span<const uint8_t> data) {
    uint32_t crc = ~reg;
    while (!data.empty()) {
        // zlib's length is a uInt, which may be narrower than size_t, so a long span goes in
        // pieces of at most 1 GiB; 2.5 GiB takes three passes.
        uInt n = static_cast<uInt>(std::min<size_t>(data.size(), 1u << 30));
        crc = static_cast<uint32_t>(::crc32(crc, data.data(), n));
        data = data.subspan(n);
    }
    return ~crc;
}

}  // namespace

Crc32::Crc32()
    : m_Table(InitializeTable(DefaultPolynomial)),
      m_Default(true),
      m_Hash(DefaultSeed),
      m_Seed(DefaultSeed) {}

Crc32::Crc32(uint32_t polynomial, uint32_t seed)
    : m_Table(InitializeTable(polynomial)),
      m_Default(polynomial == DefaultPolynomial),
      m_Hash(seed),
      m_Seed(seed) {}

Crc32::Table Crc32::InitializeTable(uint32_t polynomial) {
    static const Table kDefault = BuildTable(DefaultPolynomial);
    if (polynomial == DefaultPolynomial) return kDefault;
    return BuildTable(polynomial);
}

uint32_t Crc32::CalculateHash(const Table& table, uint32_t seed, std::span<const uint8_t> buffer,
                              size_t start, size_t size) {
    // Testing start first keeps the subtraction from wrapping. With 10 bytes, start 4 and size 7,
    // the second test finds 7 > 6 and throws.
    if (start > buffer.size() || size > buffer.size() - start)
        throw std::out_of_range("Crc32: range outside buffer");
    uint32_t reg = seed;
    for (size_t i = start; i < start + size; ++i) reg = (reg >> 8) ^ table[(reg ^ buffer[i]) & 0xFF];
    return reg;
}

void Crc32::HashCore(std::span<const uint8_t> buffer, size_t start, size_t length) {
    if (start > buffer.size() || length > buffer.size() - start)
        throw std::out_of_range("Crc32: range outside buffer");
    if (m_Default)
        m_Hash = ZlibRegister(m_Hash, buffer.subspan(start, length));
    else
        m_Hash = CalculateHash(m_Table, m_Hash, buffer, start, length);
}

std::array<uint8_t, 4> Crc32::HashFinal() {
    // m_Hash stays as it is, so a second call gives the same bytes, and a new checksum needs
    // Initialize() first. The text 123456789 with the defaults gives CB F4 39 26.
    uint32_t v = ~m_Hash;
    m_Value = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
    return m_Value;
}

uint32_t Crc32::Compute(std::span<const uint8_t> buffer) { return ~ZlibRegister(DefaultSeed, buffer); }

uint32_t Crc32::Compute(uint32_t seed, std::span<const uint8_t> buffer) {
    return ~ZlibRegister(seed, buffer);
}

uint32_t Crc32::Compute(uint32_t polynomial, uint32_t seed, std::span<const uint8_t> buffer) {
    if (polynomial == DefaultPolynomial) return ~ZlibRegister(seed, buffer);
    return ~CalculateHash(InitializeTable(polynomial), seed, buffer, 0, buffer.size());
}

std::string HashHelper::ToHex(std::span<const uint8_t> digest) { return Engine::Hex::Encode(digest); }

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Feeds the file in blocks to `feed`; false when the file does not exist.
template <class Feed>
bool ReadFileBlocks(const std::string& fileName, Feed&& feed) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return false;
    std::ifstream f(fileName, std::ios::binary);
    if (!f) return false;
    std::vector<uint8_t> buf(1 << 16);
    while (f) {
        // The last read usually comes up short and sets the fail bit, yet gcount() still counts
        // its bytes, so they are fed before the loop tests the stream. A file of 70000 bytes
        // arrives as 65536 and 4464.
        f.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
        std::streamsize n = f.gcount();
        if (n > 0) feed(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)));
    }
    // End of file sets only eofbit and failbit; badbit marks a real read error, and a digest of
    // half a file must not be returned.
    if (f.bad()) throw std::runtime_error("Failed to read " + fileName);
    return true;
}

std::string DigestFile(const std::string& fileName, const EVP_MD* md, const char* missingText) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
        throw std::runtime_error("digest unavailable");
    bool found = ReadFileBlocks(
        fileName, [&](std::span<const uint8_t> b) { EVP_DigestUpdate(ctx.get(), b.data(), b.size()); });
    if (!found) {
        D::Error(std::string(missingText) + "\"" + fileName + "\"");
        return "";
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), out, &len);
    return HashHelper::ToHex(std::span<const uint8_t>(out, len));
}

}  // namespace

std::string HashHelper::GetMD5(const std::string& fileName) {
    return DigestFile(fileName, EVP_md5(), "Failed to calculate md5, file not found: ");
}

std::string HashHelper::GetSHA1(const std::string& fileName) {
    return DigestFile(fileName, EVP_sha1(), "Failed to calculate SHA1, file not found: ");
}

uint32_t HashHelper::GetCRC32(const std::string& fileName) {
    Crc32 crc;
    bool found = ReadFileBlocks(fileName, [&](std::span<const uint8_t> b) { crc.HashCore(b, 0, b.size()); });
    if (!found) {
        D::Error("Failed to calculate crc32, file not found: \"" + fileName + "\"");
        // An empty file feeds no block and also ends as 0, but without the log line.
        return 0;
    }
    auto bytes = crc.HashFinal();
    // Undoes the byte split of HashFinal. The casts come before the shifts because a uint8_t is
    // promoted to signed int, where a top byte of 0x80 or more would reach the sign bit.
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::string HashHelper::MD5Hex(std::span<const uint8_t> data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("md5 failed");
    return ToHex(std::span<const uint8_t>(out, len));
}

}  // namespace Qvn::ResourceManagement
