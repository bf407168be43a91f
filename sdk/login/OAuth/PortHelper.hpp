#pragma once
// Loopback ports for the sign-in's redirect listener: drawn at random, never a well-known
// port, never the same one twice in a process. Safe to call from any thread.

#include <set>

namespace Zel::OAuth::Utils {

class PortHelper {
public:
    static constexpr int kMinPort = 1024;
    static constexpr int kMaxPort = 65535;

    // A port from kMinPort to kMaxPort inclusive that is in neither CommonPorts() nor the
    // ports handed out before. Throws std::runtime_error once every port has been handed out.
    static int GetRandomAvailablePort();

    static const std::set<int>& CommonPorts();
    // A copy of the ports handed out so far.
    static std::set<int> UsedPorts();
};

}  // namespace Zel::OAuth::Utils
