/*
 * Parses a bank file from bytes into a BankContent and serialises one back. Reading goes through a
 * cursor that checks the bytes left before it moves, so the first short or foreign field makes
 * ReadBank return nullopt and drop what it had gathered. Writing appends to one buffer in the
 * order the reader consumes, so the two must change together.
 */
#include "engine/Audio/BankFormat.hpp"

#include <cstring>
#include <stdexcept>

namespace Engine::Audio {

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'N', 'B'};
constexpr uint32_t kVersion = 1;

// Cursor over bytes it does not own. m_Pos never passes the end, which keeps the subtraction in
// Left from wrapping.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : m_Bytes(bytes) {}
    bool U16(uint16_t& v) {
        if (Left() < 2) return false;
        v = static_cast<uint16_t>(m_Bytes[m_Pos] | (m_Bytes[m_Pos + 1] << 8));
        m_Pos += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (Left() < 4) return false;
        v = 0;
        // Starts at the highest byte, so the bytes 2C 01 00 00 give 0x12C, or 300, on a host of
        // either byte order.
        for (int i = 3; i >= 0; --i) v = (v << 8) | m_Bytes[m_Pos + static_cast<size_t>(i)];
        m_Pos += 4;
        return true;
    }
    bool Text(std::string& s) {
        uint16_t n = 0;
        if (!U16(n) || Left() < n) return false;
        s.assign(reinterpret_cast<const char*>(m_Bytes.data() + m_Pos), n);
        m_Pos += n;
        return true;
    }
    size_t Left() const { return m_Bytes.size() - m_Pos; }
    // Compares from the start of the buffer, not from m_Pos, so it has to be the first read.
    bool Magic() {
        if (Left() < 4 || std::memcmp(m_Bytes.data(), kMagic, 4) != 0) return false;
        m_Pos += 4;
        return true;
    }

private:
    std::span<const uint8_t> m_Bytes;
    size_t m_Pos = 0;
};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& s) {
    if (s.size() > 0xFFFF) throw std::length_error("bank text longer than 65535 bytes");
    out.push_back(static_cast<uint8_t>(s.size()));
    out.push_back(static_cast<uint8_t>(s.size() >> 8));
    out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

std::optional<BankContent> ReadBank(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    uint32_t version = 0, count = 0;
    BankContent bank;
    if (!r.Magic() || !r.U32(version) || version != kVersion || !r.Text(bank.name) || !r.U32(count)) {
        return std::nullopt;
    }
    // Each event takes at least 6 bytes: the count cannot promise more than that.
    if (count > r.Left() / 6) return std::nullopt;
    bank.events.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        BankEvent e;
        uint32_t bits = 0;
        if (!r.Text(e.name) || !r.U32(bits)) return std::nullopt;
        // Copies the bit pattern, since a cast would convert the integer's value instead.
        std::memcpy(&e.duration, &bits, sizeof bits);
        bank.events.push_back(std::move(e));
    }
    return bank;
}

std::vector<uint8_t> WriteBank(const BankContent& bank) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, kVersion);
    PutText(out, bank.name);
    PutU32(out, static_cast<uint32_t>(bank.events.size()));
    for (const auto& e : bank.events) {
        PutText(out, e.name);
        uint32_t bits = 0;
        std::memcpy(&bits, &e.duration, sizeof bits);
        PutU32(out, bits);
    }
    return out;
}

}  // namespace Engine::Audio
