#pragma once
// Small networking helpers: address resolution preferring IPv6, the device's private
// IPv4 address and MAC address, MD5 texts, and readable byte dumps.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "network/Helper/Socket.hpp"

namespace Qvn {

class NetUtils {
public:
    // A literal address as it is; otherwise the first IPv6 address DNS gives, or the
    // last address when there is none. nullopt (warning logged) when resolving fails.
    // The port of the result is 0.
    static std::optional<Helper::IPEndPoint> ParseIpAddressV6(const std::string& address);
    // The choice ParseIpAddressV6 makes among resolved addresses, in DNS order.
    static std::optional<Helper::IPEndPoint> PreferIpV6(const std::vector<Helper::IPEndPoint>& addresses);

    // The first IPv4 address of the device's own host name whose text begins with
    // "172." or "192.", else "". A resolver failure throws std::runtime_error.
    static std::string GetIPAddress();
    // The rule GetIPAddress applies to address texts, in resolver order.
    static std::string PickPrivateLooking(const std::vector<std::string>& ipv4Texts);

    // "GooglePC" on PC platforms; else the first interface's hardware address as hex
    // digits without separators ("" when none).
    static std::string GetMacAddress();

    // MD5 of the UTF-8 bytes, 32 upper-case hex digits.
    static std::string GetMd5(const std::string& str);

    // "[b0, b1, ...]" of the first len bytes in base 2, 10 or 16; "" (with a warning)
    // for another base or missing data. len is clamped to the data.
    static std::string ByteArray2String(const uint8_t* data, int len, int toBase);
    static std::string ByteArray2String(const std::vector<uint8_t>& data, int len, int toBase) {
        return ByteArray2String(data.data(), std::min(len, static_cast<int>(data.size())), toBase);
    }
    // Parses a comma-separated list (brackets not accepted); an empty part gives 0.
    // Throws std::invalid_argument for a part that does not parse.
    static std::vector<uint8_t> String2ByteArray(const std::string& str, int fromBase);
};

}  // namespace Qvn
