/*
 * Tracks how many of a fixed set of flags are on: Set and Get reach their byte through ByteOf, Set
 * keeps the running count, and CheckMax compares that count with the limit.
 */
#include "common/Runtime/Collection/BitMap.hpp"

#include <stdexcept>
#include <utility>

namespace {

std::size_t ByteCount(int flags) {
    const auto n = static_cast<std::size_t>(flags);
    // Rounds up, so 10 flags take 1 + 1 = 2 bytes.
    return n / 8 + (n % 8 != 0 ? 1 : 0);
}

}  // namespace

BitMap::BitMap(std::shared_ptr<Bytes> data) : m_Map(std::move(data)) {
    if (!m_Map) throw std::invalid_argument("Value cannot be null. (Parameter 'data')");
    m_MaxNum = static_cast<std::int64_t>(m_Map->size()) * 8;
}

BitMap::BitMap(int len) {
    if (len < 0) throw std::invalid_argument("BitMap length must not be negative");
    m_Map = std::make_shared<Bytes>(ByteCount(len), std::uint8_t{0});
    m_MaxNum = len;
}

std::uint8_t& BitMap::ByteOf(int i) const {
    if (!m_Map) throw std::logic_error("BitMap is complete and holds no bytes");
    // The bound is the storage, not MaxNum: 10 flags occupy 2 bytes, so indexes up to 15 pass.
    if (i < 0 || static_cast<std::size_t>(i) >> 3 >= m_Map->size()) {
        throw std::out_of_range("Index was outside the bounds of the array.");
    }
    return (*m_Map)[static_cast<std::size_t>(i) >> 3];
}

bool BitMap::Get(int i) const { return (ByteOf(i) >> (i & 7)) & 1; }

void BitMap::Set(int i, bool v) {
    std::uint8_t& byte = ByteOf(i);
    const auto bit = static_cast<std::uint8_t>(1u << (i & 7));
    const bool was = (byte & bit) != 0;
    if (v) {
        // Only a real change moves the count, so setting a flag twice counts once.
        if (!was) ++m_Num;
        byte = static_cast<std::uint8_t>(byte | bit);
    } else {
        if (was) --m_Num;
        byte = static_cast<std::uint8_t>(byte & ~bit);
    }
}

bool BitMap::CheckMax() {
    if (m_Num < m_MaxNum) return false;
    // Releases this map's reference only; the counts stay, so later calls still answer true.
    m_Map.reset();
    return true;
}

void BitMap::Fix() {
    if (m_MaxNum >= 1) return;
    m_MaxNum = m_Map ? static_cast<std::int64_t>(m_Map->size()) * 8 : 0;
    CheckMax();
}

BitMap::Bytes BitMap::GenAllTrueByMaxNum(int max) {
    if (max < 0) throw std::invalid_argument("BitMap length must not be negative");
    Bytes bytes(ByteCount(max), std::uint8_t{0});
    const auto full = static_cast<std::size_t>(max) / 8;
    for (std::size_t i = 0; i < full; ++i) bytes[i] = 0xFF;
    // For max 10, full is 1 and the last byte is (1 << 2) - 1 = 3; a multiple of 8 has no such
    // byte to write.
    if ((max & 7) != 0) bytes[full] = static_cast<std::uint8_t>((1u << (max & 7)) - 1);
    return bytes;
}

std::string BitMap::ToString() const {
    std::string text;
    if (!m_Map) return text;
    for (std::uint8_t byte : *m_Map) {
        text += std::to_string(byte);
        text += ',';
    }
    return text;
}
