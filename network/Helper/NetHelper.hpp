#pragma once
// Byte order of the transport's own 32-bit fields, and address resolution.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "network/Helper/Socket.hpp"

namespace Helper {

class NetHelper {
public:
    // The four bytes at offset, in the transport's order (machine order: little-endian
    // on every target). The caller keeps offset + 4 inside the buffer.
    static uint32_t ToUInt32(const uint8_t* buffer, size_t offset);
    static int32_t ToInt32(const uint8_t* bytes, size_t offset) {
        return static_cast<int32_t>(ToUInt32(bytes, offset));
    }
    static std::array<uint8_t, 4> ToBytes(int32_t i);
    static uint32_t GetTransferUInt(uint32_t value);

    // A literal address as it is; a name with one DNS address that address; with
    // several, the first that accepts a TCP connection (500 ms, then 2 s, then 30 s per
    // address). nullopt when none answers. Throws std::runtime_error when the name is
    // unknown to DNS.
    static std::optional<IPEndPoint> ParseIpAddressV6(const std::string& address, int port);
    static bool Reachable(const IPEndPoint& addr, int port, int timeoutMs);

    // Name resolution used by ParseIpAddressV6 (DNS by default); tests give their own
    // to exercise the probing. An empty result means the name is unknown.
    using Resolver = std::function<std::vector<IPEndPoint>(const std::string& host, int port)>;
    static void SetResolverForTests(Resolver resolver);

private:
    static constexpr bool NetBigEndian = false;
};

class BytesReverser {
public:
    static uint32_t ReverseBytes(uint32_t input);
};

}  // namespace Helper
