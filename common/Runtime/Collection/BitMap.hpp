#pragma once
// A fixed array of flags packed eight to a byte (flag i is bit i & 7 of byte i >> 3),
// with a count of the flags Set turned on and a completion test that drops the bytes
// once that count reaches MaxNum. A map made from bytes shares them with the caller.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BitMap {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Shares data (no copy); MaxNum = 8 per byte; Num starts at 0 whatever is set.
    // Fails with std::invalid_argument when data is null.
    explicit BitMap(std::shared_ptr<Bytes> data);
    // len flags, all clear. Fails with std::invalid_argument for a negative len.
    explicit BitMap(int len);

    // Fail with std::out_of_range, changing nothing, for an index outside the bytes, and
    // with std::logic_error once CheckMax has dropped the bytes.
    void Set(int i, bool v);
    bool Get(int i) const;

    // When Num >= MaxNum: drops the bytes and answers true.
    bool CheckMax();
    // When MaxNum is below 1: MaxNum becomes 8 per byte held, then CheckMax.
    void Fix();

    // Flags 0 to max - 1 set. Fails with std::invalid_argument for a negative max.
    static Bytes GenAllTrueByMaxNum(int max);

    // Every byte in decimal followed by a comma ("255,3,"); "" without bytes.
    std::string ToString() const;

    std::int64_t Num() const { return m_Num; }
    std::int64_t MaxNum() const { return m_MaxNum; }
    // The bytes, or null once dropped.
    const std::shared_ptr<Bytes>& Map() const { return m_Map; }

private:
    std::uint8_t& ByteOf(int i) const;

    std::shared_ptr<Bytes> m_Map;
    std::int64_t m_Num = 0;
    std::int64_t m_MaxNum = 0;
};
