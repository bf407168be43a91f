#include "engine/Network.hpp"

#include <atomic>

namespace Engine::Network {
namespace {
std::atomic<NetworkReachability> g_reachability{NetworkReachability::ReachableViaLocalAreaNetwork};
}

NetworkReachability Reachability() { return g_reachability.load(); }
void SetReachability(NetworkReachability reachability) { g_reachability.store(reachability); }

}  // namespace Engine::Network
