#include "sdk/login/OAuth/PortHelper.hpp"

#include <mutex>
#include <random>
#include <stdexcept>

namespace Zel::OAuth::Utils {

namespace {
std::mutex g_mutex;
std::set<int> g_used;
}  // namespace

const std::set<int>& PortHelper::CommonPorts() {
    static const std::set<int> ports{80, 443, 8080, 21, 22, 25, 110, 143, 3306, 5432, 6379, 27017};
    return ports;
}

std::set<int> PortHelper::UsedPorts() {
    std::lock_guard lock(g_mutex);
    return g_used;
}

int PortHelper::GetRandomAvailablePort() {
    const auto& common = CommonPorts();
    int excludedInRange = 0;
    for (int p : common)
        if (p >= kMinPort) ++excludedInRange;
    std::lock_guard lock(g_mutex);
    // Drawing until a free one turns up would never end once the range is used up.
    if (static_cast<int>(g_used.size()) + excludedInRange >= kMaxPort - kMinPort + 1)
        throw std::runtime_error("Every loopback port has been handed out");
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> draw(kMinPort, kMaxPort);
    for (;;) {
        int port = draw(random);
        if (common.count(port) || g_used.count(port)) continue;
        g_used.insert(port);
        return port;
    }
}

}  // namespace Zel::OAuth::Utils
