#include "engine/NetworkInterfaces.hpp"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Engine {

std::vector<NetworkInterface> ListNetworkInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        throw std::runtime_error(std::string("cannot list the network interfaces: ") + std::strerror(errno));
    std::vector<NetworkInterface> out;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_name || !it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        NetworkInterface entry{it->ifa_name, {}};
        const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        entry.physicalAddress.assign(link->sll_addr, link->sll_addr + length);
        if (std::all_of(entry.physicalAddress.begin(), entry.physicalAddress.end(),
                        [](uint8_t b) { return b == 0; }))
            entry.physicalAddress.clear();
        out.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace Engine
