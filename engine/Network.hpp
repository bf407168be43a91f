#pragma once
// Internet reachability as the device reports it. Headless, nothing measures it: it is a
// flag the host (or a test) sets. Readable and settable from any thread.

namespace Engine {

enum class NetworkReachability : int {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

namespace Network {

// ReachableViaLocalAreaNetwork until set otherwise.
NetworkReachability Reachability();
void SetReachability(NetworkReachability reachability);
inline bool IsReachable() { return Reachability() != NetworkReachability::NotReachable; }

}  // namespace Network
}  // namespace Engine
