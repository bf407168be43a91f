#pragma once
// Byte-exact views of raw floats for the table writer and reader: a float (FloatVal) or a
// double (Val) and its bytes Byte0.. upwards, Byte0 at the lowest address (the least
// significant byte on little-endian targets). Serialize writes Byte0 upwards, one byte per
// write; UnSerialize reads them back in the same order.
//
// A stream is anything with WriteByte(uint8_t) (Serialize) or ReadByte() returning the next
// byte or -1 at the end (UnSerialize); a short stream throws std::out_of_range.

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace Qvn::Cfg {

namespace CfgBytesDetail {
template <class Stream>
uint8_t NextByte(Stream& stream) {
    const int b = stream.ReadByte();
    if (b < 0) throw std::out_of_range("Unable to read beyond the end of the stream.");
    return static_cast<uint8_t>(b);
}
}  // namespace CfgBytesDetail

struct CfgFloatBytes {
    uint8_t Byte0 = 0, Byte1 = 0, Byte2 = 0, Byte3 = 0;

    float FloatVal() const {
        const uint8_t b[4] = {Byte0, Byte1, Byte2, Byte3};
        uint32_t bits = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    void SetFloatVal(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Byte0 = static_cast<uint8_t>(bits);
        Byte1 = static_cast<uint8_t>(bits >> 8);
        Byte2 = static_cast<uint8_t>(bits >> 16);
        Byte3 = static_cast<uint8_t>(bits >> 24);
    }
    template <class Stream>
    void Serialize(Stream& stream) const {
        for (uint8_t b : {Byte0, Byte1, Byte2, Byte3}) stream.WriteByte(b);
    }
    template <class Stream>
    void UnSerialize(Stream& stream) {
        Byte0 = CfgBytesDetail::NextByte(stream);
        Byte1 = CfgBytesDetail::NextByte(stream);
        Byte2 = CfgBytesDetail::NextByte(stream);
        Byte3 = CfgBytesDetail::NextByte(stream);
    }
};

struct CfgDoubleBytes {
    uint8_t Byte0 = 0, Byte1 = 0, Byte2 = 0, Byte3 = 0, Byte4 = 0, Byte5 = 0, Byte6 = 0, Byte7 = 0;

    double Val() const {
        const uint8_t b[8] = {Byte0, Byte1, Byte2, Byte3, Byte4, Byte5, Byte6, Byte7};
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    void SetVal(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        uint8_t* bytes[8] = {&Byte0, &Byte1, &Byte2, &Byte3, &Byte4, &Byte5, &Byte6, &Byte7};
        for (int i = 0; i < 8; ++i) *bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    template <class Stream>
    void Serialize(Stream& stream) const {
        for (uint8_t b : {Byte0, Byte1, Byte2, Byte3, Byte4, Byte5, Byte6, Byte7}) stream.WriteByte(b);
    }
    template <class Stream>
    void UnSerialize(Stream& stream) {
        uint8_t* bytes[8] = {&Byte0, &Byte1, &Byte2, &Byte3, &Byte4, &Byte5, &Byte6, &Byte7};
        for (uint8_t* b : bytes) *b = CfgBytesDetail::NextByte(stream);
    }
};

}  // namespace Qvn::Cfg
