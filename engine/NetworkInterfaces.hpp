#pragma once
// The machine's network interfaces with their link-layer (physical) addresses, in the order
// the system lists them: what a desktop build reads for a hardware address.

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

struct NetworkInterface {
    std::string name;
    std::vector<uint8_t> physicalAddress;  // empty when the interface has none (or all zero)
};

// Throws std::runtime_error when the system cannot list them.
std::vector<NetworkInterface> ListNetworkInterfaces();

}  // namespace Engine
